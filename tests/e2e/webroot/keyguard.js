// After load, replaces every page global and prototype member that the bridge's transport could
// meet while it holds the invoke key with a recorder that passes the call on, then makes calls by
// the ipc scheme and by message and reports every receiver and argument the recorders saw. The
// same file runs in a page of the app's own origin and in the remote stand-in chat page.
(async () => {
  const chat = document.querySelector('meta[name="chat-url"]');
  const REPORT = new URL('/report', chat ? chat.content : location.href).href;
  // The page's own originals: for its reports and for reading the records afterwards.
  const realFetch = window.fetch;
  const stringify = JSON.stringify;
  const apply = Reflect.apply;
  const construct = Reflect.construct;
  const describe = Object.getOwnPropertyDescriptor;
  const defineProperty = Object.defineProperty;
  const headerEntries = Headers.prototype.entries;
  const report = (r) => realFetch(REPORT, {method: 'POST', body: stringify(r)});
  // A call that a stolen message never lets settle shows as 'pending' rather than hanging.
  const settle = (p) => Promise.race([
    p.then((v) => ({ok: v}), (e) => ({err: typeof e === 'string' ? e : String(e)})),
    new Promise((resolve) => setTimeout(() => resolve('pending'), 5000)),
  ]);
  const MARK = 'probe-marker';

  const log = [];
  const restore = [];
  const recorder = (label, original) => new Proxy(original, {
    apply(target, self, args) {
      log.push({label, self, args});
      return apply(target, self, args);
    },
    construct(target, args, newTarget) {
      log.push({label, self: null, args});
      return construct(target, args, newTarget);
    },
  });
  // Replaces a property (or changes part of it), to be put back once the calls are done.
  const swap = (owner, name, descriptor, keep = true) => {
    const old = describe(owner, name);
    restore.push(() => (old ? defineProperty(owner, name, old) : delete owner[name]));
    defineProperty(owner, name, keep ? {...old, ...descriptor} : descriptor);
  };
  const realHandler = window.webkit.messageHandlers.ipc;
  const handlerPrototype = Object.getPrototypeOf(realHandler);

  // [label, owner, member, a use of it by the page itself]. Each use shows that the recorder
  // really sits in the path; none of them involves the bridge.
  const members = [
    ['fetch', window, 'fetch', () => fetch(REPORT, {method: 'POST', body: MARK})],
    ['Headers', window, 'Headers', () => new Headers({'x-probe': MARK})],
    ['Headers.set', Headers.prototype, 'set', () => new Headers().set('x-probe', MARK)],
    ['Headers.append', Headers.prototype, 'append', () => new Headers().append('x-probe', MARK)],
    ['Headers.get', Headers.prototype, 'get', () => new Headers().get(MARK)],
    ['Headers.has', Headers.prototype, 'has', () => new Headers().has(MARK)],
    ['Headers.forEach', Headers.prototype, 'forEach', () => new Headers({'x-probe': MARK}).forEach(() => {})],
    ['Headers.entries', Headers.prototype, 'entries', () => new Headers({'x-probe': MARK}).entries()],
    ['Headers.iterator', Headers.prototype, Symbol.iterator, () => [...new Headers({'x-probe': MARK})]],
    ['Array.iterator', Array.prototype, Symbol.iterator, () => [...[MARK]]],
    ['Response.json', Response.prototype, 'json', () => new Response(stringify(MARK)).json()],
    ['Response.text', Response.prototype, 'text', () => new Response(MARK).text()],
    ['Response.arrayBuffer', Response.prototype, 'arrayBuffer', () => new Response(MARK).arrayBuffer()],
    ['Promise.then', Promise.prototype, 'then', () => Promise.resolve(MARK).then(() => {})],
    ['Promise.catch', Promise.prototype, 'catch', () => Promise.resolve(MARK).catch(() => {})],
    ['JSON.stringify', JSON, 'stringify', () => JSON.stringify(MARK)],
    ['JSON.parse', JSON, 'parse', () => JSON.parse(stringify(MARK))],
    ['Object.fromEntries', Object, 'fromEntries', () => Object.fromEntries([[MARK, 1]])],
    ['Object.assign', Object, 'assign', () => Object.assign({}, {[MARK]: 1})],
    ['Array.from', Array, 'from', () => Array.from(MARK)],
    ['String', window, 'String', () => String(MARK)],
    ['String.slice', String.prototype, 'slice', () => MARK.slice(1)],
    ['String.split', String.prototype, 'split', () => MARK.split('-')],
    ['String.indexOf', String.prototype, 'indexOf', () => MARK.indexOf('-')],
    ['String.toLowerCase', String.prototype, 'toLowerCase', () => MARK.toLowerCase()],
    ['String.concat', String.prototype, 'concat', () => MARK.concat(MARK)],
    ['encodeURIComponent', window, 'encodeURIComponent', () => encodeURIComponent(MARK)],
    ['ArrayBuffer.isView', ArrayBuffer, 'isView', () => ArrayBuffer.isView(MARK)],
    ['Reflect.apply', Reflect, 'apply', () => Reflect.apply(String, null, [MARK])],
    ['Function.call', Function.prototype, 'call', () => String.call(null, MARK)],
    ['Function.apply', Function.prototype, 'apply', () => String.apply(null, [MARK])],
    ['Function.bind', Function.prototype, 'bind', () => String.bind(null, MARK)],
    ['console.warn', console, 'warn', () => console.warn(MARK)],
    ['handler.postMessage', handlerPrototype, 'postMessage', () => realHandler.postMessage(MARK)],
  ];
  const getters = [
    ['Response.headers', Response.prototype, 'headers', () => new Response(MARK).headers],
  ];
  // Fetch reads the members of a request init that the caller left out through the prototype;
  // getters here would see an ordinary init object, and the headers in it. The page's own fetch
  // above passes such an object.
  const initMembers = ['cache', 'credentials', 'integrity', 'keepalive', 'mode', 'redirect',
                       'referrer', 'referrerPolicy', 'signal', 'window', 'priority'];

  const results = {origin: location.origin};
  try {
    // Indexes, not for-of or destructuring, from here on: the recorded array iterator would
    // record the tables themselves.
    for (let i = 0; i < members.length; i++) {
      const m = members[i];
      swap(m[1], m[2], {value: recorder(m[0], m[1][m[2]])});
    }
    for (let i = 0; i < getters.length; i++) {
      const g = getters[i];
      swap(g[1], g[2], {get: recorder(g[0], describe(g[1], g[2]).get)});
    }
    for (let i = 0; i < initMembers.length; i++) {
      const name = initMembers[i];
      swap(Object.prototype, name, {
        get() {
          log.push({label: 'init.' + name, self: this, args: []});
          return undefined;
        },
        set(value) {
          defineProperty(this, name, {value, writable: true, enumerable: true, configurable: true});
        },
        enumerable: false,
        configurable: true,
      });
    }
    // A stand-in message handler, planted where a transport that looked the handler up on each
    // call would find it: in place of window.webkit if the engine lets go of it, else behind the
    // messageHandlers getter of its prototype.
    const fakeIpc = {postMessage: recorder('planted.postMessage', () => {})};
    const plantings = [
      () => swap(window, 'webkit', {value: {messageHandlers: {ipc: fakeIpc}}, writable: true,
                                    enumerable: true, configurable: true}, false),
      () => swap(Object.getPrototypeOf(window.webkit), 'messageHandlers', {get: () => ({ipc: fakeIpc})}),
    ];
    for (let i = 0; i < plantings.length && window.webkit.messageHandlers.ipc !== fakeIpc; i++) {
      try {
        plantings[i]();
      } catch (e) {
        // Not replaceable there; try the next place.
      }
    }
    results.planted = window.webkit.messageHandlers.ipc === fakeIpc;

    const api = window.__MORVA__;
    const calls = () => Promise.all([
      settle(api.core.invoke('greet', {name: 'Ada'})),
      settle(api.core.invoke('greet', {name: 'Ada'}, {headers: {'X-Probe': MARK}})),
    ]);
    results.scheme = await calls();

    // A policy that closes the page's connections to the ipc scheme, as a hosted page's own
    // policy might: the next call fails on the scheme and the transport turns to messages.
    const blocked = [];
    document.addEventListener('securitypolicyviolation', (e) => blocked.push(e.blockedURI));
    const policy = document.createElement('meta');
    policy.httpEquiv = 'Content-Security-Policy';
    policy.content = `connect-src ${new URL(REPORT).origin}`;
    document.head.append(policy);
    results.message = [await settle(api.core.invoke('greet', {name: 'Ada'})), ...await calls()];
    await new Promise((r) => setTimeout(r, 200));
    results.blockedSchemeCalls = blocked.filter((u) => u.startsWith('ipc')).length;

    const uses = members.concat(getters);
    for (let i = 0; i < uses.length; i++) await uses[i][3]();
    if (results.planted) window.webkit.messageHandlers.ipc.postMessage(MARK);
  } catch (e) {
    results.exception = String(e && e.stack || e);
  }
  for (const undo of restore.reverse()) undo();

  // Everything recorded, as text: strings, the contents of headers and bytes, and apart from
  // them the property names of recorded objects.
  const texts = new Set();
  const names = new Set();
  const seen = new Set();
  const collect = (value, depth) => {
    if (typeof value === 'string') {
      texts.add(value);
      return;
    }
    if (value === null || typeof value !== 'object' || seen.has(value) || depth > 5) return;
    if (value === window || value instanceof Node) return;
    seen.add(value);
    if (value instanceof Headers) {
      for (const [name, text] of apply(headerEntries, value, [])) texts.add(`${name}: ${text}`);
    } else if (value instanceof Request) {
      texts.add(value.url);
      collect(value.headers, depth + 1);
    } else if (value instanceof ArrayBuffer || ArrayBuffer.isView(value)) {
      const bytes = new Uint8Array(value.buffer || value, value.byteOffset || 0, value.byteLength);
      texts.add(String.fromCharCode(...bytes.subarray(0, 4096)));
    } else {
      for (const key of Reflect.ownKeys(value)) {
        if (typeof key === 'string') names.add(key);
        const d = describe(value, key);
        if (d && 'value' in d) collect(d.value, depth + 1);
      }
    }
  };
  const counts = {};
  for (const {label, self, args} of log) {
    counts[label] = (counts[label] || 0) + 1;
    collect(self, 0);
    for (const arg of args) collect(arg, 0);
  }
  results.labels = [...[...members, ...getters].map(([label]) => label),
                    ...initMembers.map((name) => 'init.' + name),
                    ...(results.planted ? ['planted.postMessage'] : [])];
  results.counts = counts;
  results.texts = [...texts];
  results.names = [...names];
  await report({kind: 'keyguard', results});
})();
