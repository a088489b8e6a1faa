// The opener's functions on the public API object: thin wrappers over its three commands.
;(function () {
  'use strict'
  const api = window[__TEMPLATE_public_api_object__]
  if (!api || Object.prototype.hasOwnProperty.call(api, 'opener')) return
  const invoke = (command, args) => api.core.invoke('plugin:opener|' + command, args)
  // Opening a link or a file has no result to give: these resolve to nothing.
  const opened = async (command, args) => {
    await invoke(command, args)
  }
  Object.defineProperty(api, 'opener', {
    value: Object.freeze({
      openUrl: (url, openWith) => opened('open_url', { url, with: openWith }),
      openPath: (path, openWith) => opened('open_path', { path, with: openWith }),
      revealItemInDir: (paths) =>
        invoke('reveal_item_in_dir', { paths: Array.isArray(paths) ? paths : [paths] })
    }),
    writable: false,
    enumerable: true,
    configurable: false
  })
})()
