// The labels of the window and the web view this page lives in.
;(function () {
  'use strict'
  Object.defineProperty(window[__TEMPLATE_bridge_object__], 'metadata', {
    value: {
      currentWindow: { label: __TEMPLATE_window_label__ },
      currentWebview: { label: __TEMPLATE_webview_label__ }
    },
    writable: false,
    enumerable: true,
    configurable: false
  })
})()
