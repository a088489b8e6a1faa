// Drag regions: a press with the primary button on an element marked data-morva-drag-region
// (and not on a control inside it) lets the user move the window by dragging, and a double
// click there maximises or restores it, as the title bar does. Marking an element
// data-morva-drag-region="false" takes it and its children out of the region.
;(function () {
  'use strict'
  const bridge = window[__TEMPLATE_bridge_object__]
  const ATTRIBUTE = 'data-morva-drag-region'
  // What a person presses to use, not to move the window.
  const CONTROLS =
    'a[href], button, input, select, textarea, option, label, summary, video[controls], ' +
    'audio[controls], [contenteditable]:not([contenteditable="false"]), [role="button"], ' +
    '[role="link"], [role="checkbox"], [role="menuitem"], [role="tab"], [role="textbox"]'

  function inRegion(target) {
    if (!(target instanceof Element)) return false
    const region = target.closest('[' + ATTRIBUTE + ']')
    if (!region || region.getAttribute(ATTRIBUTE) === 'false') return false
    return target.closest(CONTROLS) === null
  }

  const quietly = (cmd) => bridge.invoke(cmd, {}).catch(() => {})
  let pressed = null

  document.addEventListener('mousedown', (e) => {
    pressed = null
    if (e.button !== 0 || !inRegion(e.target)) return
    // No text selection starts where the window is grabbed.
    e.preventDefault()
    if (e.detail === 1) pressed = { x: e.screenX, y: e.screenY }
  })
  document.addEventListener('mousemove', (e) => {
    if (pressed === null) return
    if ((e.buttons & 1) === 0) {
      pressed = null
      return
    }
    // A click is not a drag: wait until the pointer really moves.
    if (Math.abs(e.screenX - pressed.x) + Math.abs(e.screenY - pressed.y) < 3) return
    pressed = null
    quietly('plugin:window|start_dragging')
  })
  document.addEventListener('mouseup', () => {
    pressed = null
  })
  document.addEventListener('dblclick', (e) => {
    if (e.button !== 0 || !inRegion(e.target)) return
    quietly('plugin:window|internal_toggle_maximize')
  })
})()
