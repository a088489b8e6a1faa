const { invoke } = window.__MORVA__.core;

let greetInputEl;
let greetMsgEl;

async function greet() {
  // Ask the host for a greeting; show the reply as text, not markup.
  greetMsgEl.textContent = await invoke("greet", { name: greetInputEl.value });
}

window.addEventListener("DOMContentLoaded", () => {
  greetInputEl = document.querySelector("#greet-input");
  greetMsgEl = document.querySelector("#greet-msg");
  document.querySelector("#greet-form").addEventListener("submit", (e) => {
    e.preventDefault();
    greet();
  });
});
