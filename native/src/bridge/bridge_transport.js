// The transport: carries a prepared call message to the host and the host's answer back to the
// callback registry. It tries the `ipc` scheme first and, once that has failed in this page,
// posts text messages instead until the page is reloaded.
;(function () {
  'use strict'
  // The run's invoke key lives in this closure only; it is never stored on a page object.
  const invokeKey = __TEMPLATE_invoke_key__
  // So does the seal that marks a message as coming from a page of Morva's own origin. It goes
  // out only while this document is of that origin: the host cannot tell on its own which
  // document posted a message, and a page that is leaving may still post while the next one
  // shows.
  const localSeal = __TEMPLATE_local_seal__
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
  const documentHeader = __TEMPLATE_document_header__
  const documentField = __TEMPLATE_document_field__
  const localSealField = __TEMPLATE_local_seal_field__
  const privateProtocol = __TEMPLATE_private_scheme__ + ':'
  const privateHost = __TEMPLATE_private_host__

  // Everything the transport calls is taken now, at document start, before any page script has
  // run. Page code may later replace any global or prototype member; a call that looked it up
  // then would hand the key, or an object holding it, to page code. Methods are called through
  // the captured Reflect.apply, so neither a replaced method nor a replaced Function.prototype.call
  // is consulted.
  const apply = Reflect.apply
  const method = (prototype, name) => Object.getOwnPropertyDescriptor(prototype, name).value
  const getter = (prototype, name) => Object.getOwnPropertyDescriptor(prototype, name).get

  const nativeFetch = window.fetch
  const NativeHeaders = Headers
  const headersSet = method(Headers.prototype, 'set')
  const headersGet = method(Headers.prototype, 'get')
  const headersForEach = method(Headers.prototype, 'forEach')
  const responseHeaders = getter(Response.prototype, 'headers')
  const responseJson = method(Response.prototype, 'json')
  const responseText = method(Response.prototype, 'text')
  const responseArrayBuffer = method(Response.prototype, 'arrayBuffer')
  const promiseThen = method(Promise.prototype, 'then')
  const stringify = JSON.stringify
  const createObject = Object.create
  const assign = Object.assign
  const fromEntries = Object.fromEntries
  const arrayFrom = Array.from
  const NativeString = String
  const stringSlice = method(String.prototype, 'slice')
  const stringIndexOf = method(String.prototype, 'indexOf')
  const toLowerCase = method(String.prototype, 'toLowerCase')
  const encodeComponent = encodeURIComponent
  const NativeMap = Map
  const NativeArrayBuffer = ArrayBuffer
  const NativeUint8Array = Uint8Array
  const isView = ArrayBuffer.isView
  const nativeConsole = console
  const warn = console.warn
  const getRandomValues = method(Crypto.prototype, 'getRandomValues')
  const nativeCrypto = crypto
  const numberToString = method(Number.prototype, 'toString')
  const padStart = method(String.prototype, 'padStart')
  // Where this document is. Location's members cannot be redefined by page code, and their
  // getters are taken now, so a page cannot make its document seem to be elsewhere.
  const pageLocation = window.location
  const locationGetter = (name) =>
    (Object.getOwnPropertyDescriptor(pageLocation, name) || Object.getOwnPropertyDescriptor(Location.prototype, name)).get
  const protocolOf = locationGetter('protocol')
  const hostOf = locationGetter('host')
  const isPrivateOrigin = () =>
    apply(protocolOf, pageLocation, []) === privateProtocol && apply(hostOf, pageLocation, []) === privateHost

  // The key's place in the headers, spelled as Headers reports names, so that it replaces any
  // header of that name the caller brought along.
  const invokeKeyName = apply(toLowerCase, invokeKeyHeader, [])
  const contentTypeName = 'content-type'
  const callbackName = apply(toLowerCase, callbackHeader, [])
  const errorName = apply(toLowerCase, errorHeader, [])
  const documentName = apply(toLowerCase, documentHeader, [])

  const bridge = window[__TEMPLATE_bridge_object__]
  const define = (name, value) =>
    Object.defineProperty(bridge, name, { value, writable: false, enumerable: true, configurable: false })

  // This document's own id: every call names it, and every script the host sends into the page
  // for a call runs only where the bridge object holds the same id. A page that has moved on to
  // another document, or a document of another origin, never acts on what was meant for this one.
  const documentId = (() => {
    const bytes = new NativeUint8Array(16)
    apply(getRandomValues, nativeCrypto, [bytes])
    let hex = ''
    for (let i = 0; i < 16; i++) hex += apply(padStart, apply(numberToString, bytes[i], [16]), [2, '0'])
    return hex
  })()
  define(__TEMPLATE_document_id_member__, documentId)

  // The tails that end a message's text, made here once with the real stringify: the document's
  // id, the seal where it applies, and the key.
  const documentMember = ',' + stringify(documentField) + ':' + stringify(documentId)
  const invokeKeyTail = ',' + stringify(invokeKeyField) + ':' + stringify(invokeKey) + '}'
  const localTail = documentMember + ',' + stringify(localSealField) + ':' + stringify(localSeal) + invokeKeyTail
  const otherTail = documentMember + invokeKeyTail

  // The engine's handler for the shell's `ipc` messages and its postMessage. The handler is
  // registered before the view is made, so WebKit has it in place at document start in every page.
  // Looking it up at each call instead would let page code plant its own first: window.webkit
  // stays put, but the messageHandlers getter on its prototype can be replaced, and the fake
  // would receive the messages, key and all.
  let handler = null
  let handlerPost = null
  switch (osName) {
    case 'linux':
    case 'macos': {
      const handlers = window.webkit && window.webkit.messageHandlers
      if (handlers && handlers.ipc) {
        handler = handlers.ipc
        handlerPost = handler.postMessage
      }
      break
    }
  }
  function postToHost(text) {
    if (handlerPost === null) throw new Error(shellWord + ' has no message handler in this page')
    apply(handlerPost, handler, [text])
  }

  // The window's `ipc` object. The transport keeps its own reference, so page code that replaces
  // window.ipc cannot read the calls going past.
  const ipcObject = Object.freeze({
    postMessage(text) {
      postToHost(text)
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
    if (value instanceof NativeMap) return fromEntries(value)
    if (value instanceof NativeUint8Array) return arrayFrom(value)
    if (value instanceof NativeArrayBuffer) return arrayFrom(new NativeUint8Array(value))
    return value
  }
  const toJson = (value) => stringify(value, bridgeJsonValue)
  const isBytes = (value) => value instanceof NativeArrayBuffer || isView(value)

  // A caller's headers as a plain object with no prototype: no inherited setter or getter of page
  // code sees it while it is filled or read.
  function headerRecord(headers) {
    const record = createObject(null)
    apply(headersForEach, headers, [
      (value, name) => {
        record[name] = value
      }
    ])
    return record
  }

  let schemeFailed = false

  // The request's headers as a record with no prototype: the caller's, if any, then the bridge's
  // own, which replace any of the same name.
  function requestHeaders(callerHeaders, contentType, callback, error) {
    let record
    if (callerHeaders) {
      // A Headers object checks the caller's names and values and folds their case.
      const headers = new NativeHeaders(callerHeaders)
      apply(headersSet, headers, ['Content-Type', contentType])
      apply(headersSet, headers, [callbackHeader, NativeString(callback)])
      apply(headersSet, headers, [errorHeader, NativeString(error)])
      record = headerRecord(headers)
    } else {
      // Most calls bring no headers of their own: the bridge's are known to be valid.
      record = createObject(null)
      record[contentTypeName] = contentType
      record[callbackName] = NativeString(callback)
      record[errorName] = NativeString(error)
    }
    record[documentName] = documentId
    record[invokeKeyName] = invokeKey
    return record
  }

  function sendByScheme(message) {
    const { cmd, callback, error, payload, options } = message
    const bytes = isBytes(payload)
    const body = bytes ? payload : toJson(payload)
    // The key joins only a record and a request init that have no prototype. A Headers object
    // would not do: fetch reads its init through Symbol.iterator, which page code can replace,
    // and would read inherited members of an ordinary init object through getters page code can
    // define on Object.prototype.
    const record = requestHeaders(
      options && options.headers,
      bytes ? 'application/octet-stream' : 'application/json',
      callback,
      error
    )
    const init = createObject(null)
    init.method = 'POST'
    init.body = body
    init.headers = record

    let target = error
    const fail = (reason) => {
      apply(warn, nativeConsole, [
        'IPC custom protocol failed, ' + shellWord + ' will now use the postMessage interface instead',
        reason
      ])
      schemeFailed = true
      try {
        sendByMessage(message)
      } catch (e) {
        bridge.runCallback(error, e)
      }
    }
    // The callback runs outside the failure branch: a throwing callback is not a transport
    // failure and must not send the call a second time.
    const deliver = (data) => {
      bridge.runCallback(target, data)
    }
    const receive = (response) => {
      let reading
      try {
        const answer = apply(responseHeaders, response, [])
        target = apply(headersGet, answer, [responseHeader]) === 'ok' ? callback : error
        const contentType = apply(headersGet, answer, ['Content-Type']) || ''
        const comma = apply(stringIndexOf, contentType, [','])
        const type = comma === -1 ? contentType : apply(stringSlice, contentType, [0, comma])
        const read =
          type === 'application/json' ? responseJson : type === 'text/plain' ? responseText : responseArrayBuffer
        reading = apply(read, response, [])
      } catch (e) {
        fail(e)
        return
      }
      apply(promiseThen, reading, [deliver, fail])
    }
    const url = ipcScheme + '://localhost/' + encodeComponent(cmd)
    apply(promiseThen, apply(nativeFetch, window, [url, init]), [receive, fail])
  }

  // One member of a message's text, with the comma before it; nothing for a value JSON leaves out.
  function member(name, value) {
    const text = toJson(value)
    return text === undefined ? '' : ',' + stringify(name) + ':' + text
  }
  const plainOptions = [
    ',"options":{"customProtocolIpcBlocked":false}',
    ',"options":{"customProtocolIpcBlocked":true}'
  ]

  function sendByMessage(message) {
    const { cmd, callback, error, payload, options } = message
    let optionsText
    if (options) {
      const messageOptions = assign({}, options, { customProtocolIpcBlocked: schemeFailed })
      if (options.headers) messageOptions.headers = headerRecord(new NativeHeaders(options.headers))
      optionsText = member('options', messageOptions)
    } else {
      // Most calls bring no options: theirs is one of two fixed texts.
      optionsText = plainOptions[schemeFailed ? 1 : 0]
    }
    // Bytes keep their content as an array of numbers, whatever view they came in.
    const body = isView(payload)
      ? new NativeUint8Array(payload.buffer, payload.byteOffset, payload.byteLength)
      : payload
    // The text is written member by member, without an envelope object to build and walk; the
    // key is appended to it, so that it never sits on an object.
    const members =
      member('cmd', cmd) + member('callback', callback) + member('error', error) + optionsText +
      member('payload', body)
    postToHost('{' + apply(stringSlice, members, [1]) + (isPrivateOrigin() ? localTail : otherTail))
  }

  define('postMessage', (message) => {
    if (schemeFailed) sendByMessage(message)
    else sendByScheme(message)
  })

  // Fetches a channel payload that was too large to push into the page; resolves with it.
  define('fetchChannelData', (payloadId) =>
    bridge.invoke(fetchChannelDataCommand, {}, { headers: { [channelIdHeader]: NativeString(payloadId) } })
  )
})()
