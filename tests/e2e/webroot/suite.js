// Exercises the command bridge from inside a page and reports what it saw to the stand-in chat
// server. The same file runs in a page of the app's own origin (embedded in the test web root)
// and in the remote stand-in chat page.
(async () => {
  const chat = document.querySelector('meta[name="chat-url"]');
  const REPORT = new URL('/report', chat ? chat.content : location.href).href;
  const report = (r) => fetch(REPORT, {method: 'POST', body: JSON.stringify(r)});
  const settle = (p) => p.then((v) => ({ok: v}), (e) => ({err: typeof e === 'string' ? e : String(e)}));
  const timeout = (p, ms) => Promise.race([p, new Promise((r) => setTimeout(() => r('pending'), ms))]);
  const results = {origin: location.origin};
  // 1000 calls in flight at once; each must settle its own promise with its own answer.
  const burst = async (api) => {
    const started = performance.now();
    const replies = await Promise.all(Array.from({length: 1000},
        (_, i) => settle(api.core.invoke('greet', {name: `n${i}`}))));
    const ms = performance.now() - started;
    return {
      ms,
      own: replies.filter((r, i) => r.ok === `Hello, n${i}! You've been greeted from C++!`).length,
      refusals: [...new Set(replies.filter((r) => r.err !== undefined).map((r) => r.err))],
      refused: replies.filter((r) => r.err !== undefined).length,
    };
  };
  try {
    const bridge = window.__MORVA_INTERNALS__;
    const api = window.__MORVA__;
    results.globals = {
      bridge: typeof bridge, api: typeof api, flag: window.isMorva,
      coreInvoke: typeof (api && api.core && api.core.invoke),
      isInShell: api && api.core && typeof api.core.isMorva === 'function' ? api.core.isMorva() : null,
      namespaces: api ? Object.keys(api).sort() : [],
    };
    results.metadata = JSON.parse(JSON.stringify(bridge.metadata));

    // Members other than `plugins` cannot be replaced; strict code hears about it.
    results.readonly = {};
    for (const k of ['invoke', 'ipc', 'metadata', 'convertFileSrc', 'transformCallback',
                     'unregisterCallback', 'runCallback', 'callbacks', 'postMessage']) {
      const before = bridge[k];
      let threw = false;
      try { (function () { 'use strict'; bridge[k] = 42; })(); } catch (e) { threw = e instanceof TypeError; }
      results.readonly[k] = threw && bridge[k] === before;
    }
    const plugins = {};
    bridge.plugins = plugins;
    results.pluginsWritable = bridge.plugins === plugins;

    results.greetBridge = await settle(bridge.invoke('greet', {name: 'Ada'}));
    results.greetCore = await settle(api.core.invoke('greet', {name: 'Ada'}));
    results.greetNoArgs = await settle(api.core.invoke('greet'));
    results.unknown = await settle(api.core.invoke('nope'));
    results.windowClose = await settle(api.core.invoke('plugin:window|close'));
    results.openUrl = await settle(api.core.invoke('plugin:opener|open_url', {url: 'https://example.com'}));

    const [one, two] = await Promise.all([
      settle(api.core.invoke('greet', {name: 'one'})),
      settle(api.core.invoke('greet', {name: 'two'})),
    ]);
    results.overlap = [one, two];

    results.burstScheme = await burst(api);

    // A request with a wrong key is dropped: no answer, ever.
    const wrongKey = fetch('ipc://localhost/greet', {
      method: 'POST', body: '{"name":"Mallory"}',
      headers: {'Content-Type': 'application/json', 'Morva-Invoke-Key': 'WRONGKEYwrongkey0000',
                'Morva-Callback': '1', 'Morva-Error': '2'},
    }).then(() => 'answered', () => 'failed');
    results.wrongKey = await timeout(wrongKey, 1500);

    // One without a key header is answered with the missing-header text.
    const missing = await fetch('ipc://localhost/greet', {
      method: 'POST', body: '{}',
      headers: {'Content-Type': 'application/json', 'Morva-Callback': '1', 'Morva-Error': '2'},
    });
    results.missingKey = {status: missing.status, text: await missing.text(),
                          outcome: missing.headers.get('Morva-Response')};

    // Force one scheme failure with a policy that closes the page's connections to the ipc
    // scheme, as a hosted page's own policy might: from then on the page calls by message. Each
    // blocked connection is reported to the page as a violation.
    const blocked = [];
    document.addEventListener('securitypolicyviolation', (e) => blocked.push(e.blockedURI));
    const policy = document.createElement('meta');
    policy.httpEquiv = 'Content-Security-Policy';
    policy.content = `connect-src ${new URL(REPORT).origin}`;
    document.head.append(policy);
    const longName = 'x'.repeat(12000);
    const long = await settle(api.core.invoke('greet', {name: longName}));
    const expected = `Hello, ${longName}! You've been greeted from C++!`;
    results.longReply = long.ok === expected ? 'intact' : long;
    results.afterFailure = await settle(api.core.invoke('greet', {name: 'later'}));
    results.burstMessage = await burst(api);
    await new Promise((r) => setTimeout(r, 200));  // violations are reported in tasks of their own
    results.schemeCallsAfterFailure = blocked.filter((u) => u.startsWith('ipc')).length;
  } catch (e) {
    results.exception = String(e && e.stack || e);
  }
  await report({kind: 'suite', results});
})();
