// The bridge object's core: the security mode, `ipc`, the callback registry and `invoke`, and
// the registry through which the event service removes listeners.
;(function () {
  'use strict'
  const bridge = window[__TEMPLATE_bridge_object__]
  const fixed = (value) => ({ value, writable: false, enumerable: true, configurable: false })
  const define = (name, value) => Object.defineProperty(bridge, name, fixed(value))

  if (__TEMPLATE_freeze_prototype__) Object.freeze(Object.prototype)

  function deepFreeze(object) {
    for (const value of Object.values(object)) {
      if (value !== null && typeof value === 'object') deepFreeze(value)
    }
    return Object.freeze(object)
  }
  define(__TEMPLATE_security_mode_member__, deepFreeze({ pattern: 'brownfield' }))

  // In the plain pattern there is no isolation frame: calls go straight to the transport.
  define('ipc', (message) => bridge.postMessage(message))

  define('convertFileSrc', (filePath, protocol = 'asset') =>
    protocol + '://localhost/' + encodeURIComponent(filePath)
  )

  const callbacks = new Map()
  const idBuffer = new Uint32Array(1)
  function freshId() {
    do {
      crypto.getRandomValues(idBuffer)
    } while (callbacks.has(idBuffer[0]))
    return idBuffer[0]
  }

  function transformCallback(callback, once = false) {
    const id = freshId()
    callbacks.set(id, (data) => {
      if (once) callbacks.delete(id)
      return callback ? callback(data) : undefined
    })
    return id
  }
  function unregisterCallback(id) {
    callbacks.delete(id)
  }
  function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) {
      callback(data)
    } else {
      console.warn(
        '[' + __TEMPLATE_shell_word__ + '] no callback is registered under id ' + id +
          '; the page may have been reloaded while its call was running'
      )
    }
  }
  define('callbacks', callbacks)
  define('transformCallback', transformCallback)
  define('unregisterCallback', unregisterCallback)
  define('runCallback', runCallback)

  // A call that cannot be handed over rejects at once rather than waiting for a reply that will
  // never come.
  function dispatch(message) {
    try {
      bridge.ipc(message)
    } catch (e) {
      runCallback(message.error, e)
    }
  }

  const queue = []
  let readinessCheck = null
  function send(message) {
    if (typeof bridge.ipc === 'function') {
      dispatch(message)
      return
    }
    queue.push(message)
    if (readinessCheck !== null) return
    readinessCheck = setInterval(() => {
      if (typeof bridge.ipc !== 'function') return
      clearInterval(readinessCheck)
      readinessCheck = null
      for (const queued of queue.splice(0)) dispatch(queued)
    }, 50)
  }

  define('invoke', (cmd, payload = {}, options) =>
    new Promise((resolve, reject) => {
      const callback = transformCallback((data) => {
        resolve(data)
        unregisterCallback(error)
      }, true)
      const error = transformCallback((data) => {
        reject(data)
        unregisterCallback(callback)
      }, true)
      send({ cmd, callback, error, payload, options })
    })
  )

  // Event name -> (listener id -> handler callback id), so that the event service can drop a
  // listener's callback by the ids it knows.
  const listeners = new Map()
  if (!Object.prototype.hasOwnProperty.call(window, __TEMPLATE_event_registry_object__)) {
    Object.defineProperty(
      window,
      __TEMPLATE_event_registry_object__,
      fixed(
        Object.freeze({
          registerListener(event, eventId, handlerId) {
            if (!listeners.has(event)) listeners.set(event, new Map())
            listeners.get(event).set(eventId, handlerId)
          },
          unregisterListener(event, eventId) {
            const ids = listeners.get(event)
            if (!ids || !ids.has(eventId)) return
            unregisterCallback(ids.get(eventId))
            ids.delete(eventId)
            if (ids.size === 0) listeners.delete(event)
          }
        })
      )
    )
  }
})()
