// Calls the public API's app, path, event, image and resources namespaces from inside a page and
// reports what came back to the stand-in chat server. The same file runs in a page of the app's
// own origin and in the remote stand-in chat page, where every call must be refused.
(async () => {
  const chat = document.querySelector('meta[name="chat-url"]');
  const REPORT = new URL('/report', chat ? chat.content : location.href).href;
  const report = (r) => fetch(REPORT, {method: 'POST', body: JSON.stringify(r)});
  const settle = (p) => Promise.resolve(p).then(
      (v) => ({ok: v === undefined ? null : v}),
      (e) => ({err: typeof e === 'string' ? e : String(e)}));
  const within = (p, ms) => Promise.race([p, new Promise((r) => setTimeout(() => r('timeout'), ms))]);
  // A 2 × 3 PNG: red opaque and half-transparent green pixels.
  const PNG = Uint8Array.from(atob(
      'iVBORw0KGgoAAAANSUhEUgAAAAIAAAADCAYAAAC56t6BAAAAEklEQVR4nGP4z8DwHwgbGDAYAI+aCnh4wdi1AAAAAElFTkSuQmCC'),
      (c) => c.charCodeAt(0));
  const r = {origin: location.origin};
  try {
    const api = window.__MORVA__;
    const {app, path, event, image, core} = api;

    r.app = {
      name: await settle(app.getName()),
      version: await settle(app.getVersion()),
      bundleType: await settle(app.getBundleType()),
      identifier: await settle(app.getIdentifier()),
      morvaVersion: await settle(app.getMorvaVersion()),
      multipleWindows: await settle(app.supportsMultipleWindows()),
    };

    r.path = {
      sep: path.sep(),
      delimiter: path.delimiter(),
      join: await settle(path.join('/usr', 'local//lib', '../share', 'morva')),
      normalize: await settle(path.normalize('a/./b/../../../c/')),
      basename: await settle(path.basename('/x/page.html', '.html')),
      appData: await settle(path.appDataDir()),
      underAppData: await settle(path.resolveDirectory(path.BaseDirectory.AppData, 'db/main.sqlite')),
      climbing: await settle(path.resolveDirectory('appData', '../../x')),
    };

    // One listener for everyone, one for this window only: emit reaches both, emit_to another
    // label only the first.
    const heard = {any: [], mine: []};
    const waiters = [];
    const arrival = (list) => new Promise((resolve) => waiters.push(() => list.length && resolve()));
    const got = (list) => (e) => { list.push({event: e.event, payload: e.payload}); waiters.forEach((w) => w()); };
    const stopAny = await settle(event.listen('api-test', got(heard.any)));
    const stopMine = await settle(event.listen('api-test', got(heard.mine), {target: {kind: 'Window', label: 'main'}}));
    r.listen = {any: typeof stopAny.ok, mine: typeof stopMine.ok, err: stopAny.err || stopMine.err};
    r.emit = await settle(event.emit('api-test', {n: 1}));
    r.emitTo = await settle(event.emitTo({kind: 'Window', label: 'main'}, 'api-test', 2));
    r.emitToOther = await settle(event.emitTo('elsewhere', 'api-test', 3));
    r.badEvent = await settle(event.emit('no spaces', null));
    if (stopAny.ok) {
      await within(arrival(heard.mine), 5000);
      // emit_to another label is answered before the page hears anything from it.
      await new Promise((resolve) => setTimeout(resolve, 300));
      await stopAny.ok();
      await stopMine.ok();
      await settle(event.emit('api-test', 'after unlisten'));
      await new Promise((resolve) => setTimeout(resolve, 300));
    }
    r.heard = heard;

    const made = await settle(image.Image.new(new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]), 2, 1));
    r.image = {new: made.err || null};
    if (made.ok) {
      r.image.size = await settle(made.ok.size());
      r.image.rgba = await settle(made.ok.rgba().then((b) => Array.from(b)));
      r.image.close = await settle(made.ok.close());
      r.image.afterClose = await settle(made.ok.size());
    }
    const png = await settle(image.Image.fromBytes(PNG));
    r.image.png = png.err || null;
    if (png.ok) {
      r.image.pngSize = await settle(png.ok.size());
      r.image.pngPixels = await settle(png.ok.rgba().then((b) => Array.from(b.slice(0, 8))));
    }
    r.image.badBytes = await settle(image.Image.fromBytes(new Uint8Array([1, 2, 3])));
    // A valid PNG 20000 pixels wide: refused before its pixels are made.
    const WIDE = Uint8Array.from(atob(
        'iVBORw0KGgoAAAANSUhEUgAATiAAAAABCAYAAAA7tJ6OAAAAZElEQVR42u3BgQAAAADDoPlTX+AIVQEAAAAAAAAAAAAAAAAA' +
        'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAwDE4kAABnB+l' +
        'JAAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
    r.image.tooWide = await settle(image.Image.fromBytes(WIDE));
    r.image.badSizes = await settle(image.Image.new(new Uint8Array(3), 1, 1));
    r.closeUnknown = await settle(core.invoke('plugin:resources|close', {rid: 999999}));

    // Every command of these namespaces, once, with arguments it can take.
    const calls = [
      ['plugin:app|name', {}], ['plugin:app|version', {}], ['plugin:app|identifier', {}],
      ['plugin:app|bundle_type', {}], ['plugin:app|morva_version', {}],
      ['plugin:app|supports_multiple_windows', {}],
      ['plugin:app|register_listener', {event: 'x', handler: new core.Channel()}],
      ['plugin:app|remove_listener', {event: 'x', channelId: 1}],
      ['plugin:event|listen', {event: 'x', handler: 1}], ['plugin:event|unlisten', {event: 'x', eventId: 1}],
      ['plugin:event|emit', {event: 'x'}], ['plugin:event|emit_to', {target: 'main', event: 'x'}],
      ['plugin:image|new', {rgba: [0, 0, 0, 0], width: 1, height: 1}],
      ['plugin:image|from_bytes', {bytes: Array.from(PNG)}],
      ['plugin:image|from_path', {path: '/nonexistent.png'}],
      ['plugin:image|rgba', {rid: 1}], ['plugin:image|size', {rid: 1}],
      ['plugin:resources|close', {rid: 1}],
      ['plugin:path|basename', {path: '/a/b'}], ['plugin:path|dirname', {path: '/a/b'}],
      ['plugin:path|extname', {path: '/a/b.c'}], ['plugin:path|is_absolute', {path: 'a'}],
      ['plugin:path|join', {paths: ['a', 'b']}], ['plugin:path|normalize', {path: 'a//b'}],
      ['plugin:path|resolve', {paths: ['a']}], ['plugin:path|resolve_directory', {directory: 'home'}],
      ['plugin:opener|open_url', {}], ['plugin:opener|reveal_item_in_dir', {}],
    ];
    r.every = {};
    for (const [cmd, args] of calls) r.every[cmd] = await settle(core.invoke(cmd, args));
  } catch (e) {
    r.exception = String(e && e.stack || e);
  }
  report({kind: 'api', results: r});
})();
