// Hands a qualifying link click to the opener service instead of loading the link in the
// window: web, mail and telephone links that target a new window, or that are clicked with
// Control or Shift held.
;(function () {
  'use strict'
  const bridge = window[__TEMPLATE_bridge_object__]
  // Taken now, before page code runs, so a page that replaces the global cannot steer the check.
  const ParseUrl = window.URL
  const schemes = ['http:', 'https:', 'mailto:', 'tel:']

  window.addEventListener(
    'click',
    (event) => {
      if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return
      const anchor = event.composedPath().find((node) => node.nodeName && node.nodeName.toUpperCase() === 'A')
      if (!anchor || !anchor.href) return
      // An empty href resolves to the page itself; it still names no link.
      const written = anchor.getAttribute('href')
      if (written === null || written.trim() === '') return
      if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return
      const url = new ParseUrl(anchor.href)
      if (!schemes.includes(url.protocol)) return
      event.preventDefault()
      // The reply is not awaited: a refusal shows on the console only.
      bridge.invoke('plugin:opener|open_url', { url })
    },
    { capture: false, passive: false }
  )
})()
