// Runs the plan the stand-in server gives at /plan.json: a list of command calls made one after
// the other through the public API object, reported together, then an optional scenario. Served
// both from the app's own origin (calls.html) and by the stand-in server as the remote chat page.
;(async () => {
  const meta = document.querySelector('meta[name="chat-url"]')
  const base = meta && !meta.content.startsWith('%') ? meta.content : location.href
  const report = (r) => fetch(new URL('/report', base), { method: 'POST', body: JSON.stringify(r) })
  const settle = (promise) =>
    promise.then(
      (ok) => ({ ok: ok instanceof ArrayBuffer ? 'bytes' : ok === undefined ? null : ok }),
      (err) => ({ err: typeof err === 'string' ? err : String(err) })
    )

  const scenarios = {
    // Menus built, read back, made the menu bar and popped up; chosen items are reported.
    async menus(api) {
      const m = api.menu
      const chosen = (id) => report({ kind: 'menu-item', id })
      const bar = await m.create(
        'Menu',
        {
          items: [
            {
              id: 'tools',
              text: '&Tools',
              items: [
                { id: 'shout', text: 'Shout', accelerator: 'CmdOrCtrl+Shift+Y' },
                { id: 'mark', text: 'Mark', checked: false }
              ]
            }
          ]
        },
        chosen
      )
      const subs = await m.items(bar.rid, 'Menu')
      const items = await m.items(subs[0].rid, 'Submenu')
      const texts = []
      for (const item of items) texts.push(await m.text(item.rid, item.kind))
      await m.setChecked(items[1].rid, 'Check', true)
      report({
        kind: 'menu-built',
        subs,
        items,
        texts,
        checked: await m.isChecked(items[1].rid, 'Check'),
        previous: await m.setAsAppMenu(bar.rid)
      })
      const pop = await m.create(
        'Menu',
        { items: [{ id: 'first', text: 'First' }, { id: 'second', text: 'Second' }] },
        chosen
      )
      const popup = () => settle(m.popup(pop.rid, 'Menu', null, new api.dpi.PhysicalPosition(200, 150)))
      document.addEventListener('keydown', async (e) => {
        if (e.key === 'p') report({ kind: 'popup', result: await popup() })
      })
      report({ kind: 'popup', result: await popup() })
    },

    // Reports whether the window is maximised after each double click on the page.
    async maximize(api) {
      document.addEventListener('dblclick', () => {
        setTimeout(async () => {
          report({ kind: 'maximized', value: await settle(api.window.isMaximized()) })
        }, 1500)
      })
      report({ kind: 'maximize-ready', before: await settle(api.window.isMaximized()) })
    }
  }

  try {
    const api = window.__MORVA__
    const plan = await (await fetch(new URL('/plan.json', base), { cache: 'no-store' })).json()
    const saved = {}
    // "$channel" and "$callback" stand for a new channel and callback id; "$row.path" for part of
    // an earlier row's answer.
    const resolve = (value) => {
      if (typeof value === 'string' && value.startsWith('$')) {
        if (value === '$channel') return new api.core.Channel(() => {})
        if (value === '$callback') return api.core.transformCallback(() => {})
        const [row, ...path] = value.slice(1).split('.')
        let v = saved[row]
        for (const key of path) v = v === null || v === undefined ? v : v[key]
        return v
      }
      if (Array.isArray(value)) return value.map(resolve)
      if (value !== null && typeof value === 'object') {
        return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, resolve(v)]))
      }
      return value
    }
    const results = {}
    for (const { name, cmd, args } of plan.calls || []) {
      results[name] = await settle(
        api.core.invoke(cmd, resolve(args || {})).then((ok) => {
          saved[name] = ok
          return ok
        })
      )
    }
    report({ kind: 'calls', results })
    if (plan.scenario) await scenarios[plan.scenario](api)
  } catch (e) {
    report({ kind: 'calls', exception: String((e && e.stack) || e) })
  }
})()
