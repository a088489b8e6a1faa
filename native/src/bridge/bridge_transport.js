// The transport: carries a prepared call message to the host and the host's answer back to the
// callback registry. It tries the `ipc` scheme first and, once that has failed in this page,
// posts text messages instead until the page is reloaded.
;(function () {
  'use strict'
  // The run's invoke key lives in this closure only; it is never stored on a page object.
  const invokeKey = __TEMPLATE_invoke_key__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__

  const shellWord = __TEMPLATE_shell_word__
  const ipcScheme = __TEMPLATE_ipc_scheme__
  const invokeKeyField = __TEMPLATE_invoke_key_field__
  const toIpcKey = __TEMPLATE_to_ipc_key__
  const invokeKeyHeader = __TEMPLATE_invoke_key_header__
  const callbackHeader = __TEMPLATE_callback_header__
  const errorHeader = __TEMPLATE_error_header__
  const responseHeader = __TEMPLATE_response_header__
  const channelIdHeader = __TEMPLATE_channel_id_header__

  const bridge = window[__TEMPLATE_bridge_object__]
  const define = (name, value) =>
    Object.defineProperty(bridge, name, { value, writable: false, enumerable: true, configurable: false })

  // The engine's handler for the shell's `ipc` messages. Every desktop edition runs on WebKit,
  // which may attach the handler after document start, so it is looked up when used.
  function nativeHandler() {
    switch (osName) {
      case 'linux':
      case 'macos': {
        const handlers = window.webkit && window.webkit.messageHandlers
        if (handlers && handlers.ipc) return handlers.ipc
        break
      }
    }
    throw new Error(shellWord + ' has no message handler in this page')
  }

  // The window's `ipc` object. The transport keeps its own reference, so page code that replaces
  // window.ipc cannot read the calls going past.
  const ipcObject = Object.freeze({
    postMessage(text) {
      nativeHandler().postMessage(text)
    }
  })
  if (!Object.prototype.hasOwnProperty.call(window, 'ipc')) {
    Object.defineProperty(window, 'ipc', { value: ipcObject, writable: false, enumerable: false, configurable: false })
  }

  // JSON with the bridge's rules, at any depth: an object that says how it crosses the bridge is
  // replaced by its answer, a Map by a plain object of its entries, and bytes by their numbers.
  function bridgeJsonValue(key, value) {
    if (value !== null && typeof value === 'object' && typeof value[toIpcKey] === 'function') {
      return value[toIpcKey]()
    }
    if (value instanceof Map) return Object.fromEntries(value)
    if (value instanceof Uint8Array) return Array.from(value)
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value))
    return value
  }
  const toJson = (value) => JSON.stringify(value, bridgeJsonValue)
  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value)

  let schemeFailed = false

  function sendByScheme(message) {
    const { cmd, callback, error, payload, options } = message
    const headers = new Headers((options && options.headers) || {})
    let body
    if (isBytes(payload)) {
      headers.set('Content-Type', 'application/octet-stream')
      body = payload
    } else {
      headers.set('Content-Type', 'application/json')
      body = toJson(payload)
    }
    headers.set(callbackHeader, String(callback))
    headers.set(errorHeader, String(error))
    headers.set(invokeKeyHeader, invokeKey)

    let target = error
    fetch(bridge.convertFileSrc(cmd, ipcScheme), { method: 'POST', body, headers })
      .then((response) => {
        target = response.headers.get(responseHeader) === 'ok' ? callback : error
        const type = (response.headers.get('Content-Type') || '').split(',')[0]
        if (type === 'application/json') return response.json()
        if (type === 'text/plain') return response.text()
        return response.arrayBuffer()
      })
      // The callback runs outside the failure branch: a throwing callback is not a transport
      // failure and must not send the call a second time.
      .then(
        (data) => bridge.runCallback(target, data),
        (reason) => {
          console.warn(
            'IPC custom protocol failed, ' + shellWord + ' will now use the postMessage interface instead',
            reason
          )
          schemeFailed = true
          try {
            sendByMessage(message)
          } catch (e) {
            bridge.runCallback(error, e)
          }
        }
      )
  }

  function sendByMessage(message) {
    const { cmd, callback, error, payload, options } = message
    const messageOptions = Object.assign({}, options, { customProtocolIpcBlocked: schemeFailed })
    if (options && options.headers) messageOptions.headers = Object.fromEntries(new Headers(options.headers))
    // Bytes keep their content as an array of numbers, whatever view they came in.
    const body = ArrayBuffer.isView(payload)
      ? new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength)
      : payload
    const text = toJson({ cmd, callback, error, options: messageOptions, payload: body })
    // The key is appended to the text so that it never sits on an object.
    ipcObject.postMessage(
      text.slice(0, -1) + ',' + JSON.stringify(invokeKeyField) + ':' + JSON.stringify(invokeKey) + '}'
    )
  }

  define('postMessage', (message) => {
    if (schemeFailed) sendByMessage(message)
    else sendByScheme(message)
  })

  // Fetches a channel payload that was too large to push into the page; resolves with it.
  define('fetchChannelData', (payloadId) =>
    bridge.invoke(fetchChannelDataCommand, {}, { headers: { [channelIdHeader]: String(payloadId) } })
  )
})()
