// Tells page code it runs inside the shell and creates the bridge object that the scripts after
// this one fill in.
;(function () {
  'use strict'
  const own = (name) => Object.prototype.hasOwnProperty.call(window, name)
  const fixed = (value) => ({ value, writable: false, enumerable: true, configurable: false })

  if (!own(__TEMPLATE_window_flag__)) {
    Object.defineProperty(window, __TEMPLATE_window_flag__, fixed(true))
  }
  if (!own(__TEMPLATE_bridge_object__)) {
    Object.defineProperty(window, __TEMPLATE_bridge_object__, fixed({ plugins: {} }))
  }
})()
