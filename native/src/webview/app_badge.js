// The app badge: navigator.setAppBadge(contents) and navigator.clearAppBadge(), as browsers give
// installed web apps. The chat's pages and Morva's own show it on the app's launcher entry;
// pages of any other origin get the same calls, checked the same way, which resolve and show
// nothing.
;(function () {
  'use strict'
  // This run's seals for the two origins whose pages may set the badge. They live in this
  // closure only, never on a page object, and one goes out only while this document is of its
  // origin: the host cannot tell which document posted a message, and a page that is leaving
  // may still post while the next one commits.
  const privateSeal = __TEMPLATE_private_seal__
  const chatSeal = __TEMPLATE_chat_seal__
  const chatUrl = __TEMPLATE_chat_url__
  const privateProtocol = __TEMPLATE_private_scheme__ + ':'
  const privateHost = __TEMPLATE_private_host__
  const handlerName = __TEMPLATE_handler__
  const clearWord = __TEMPLATE_clear_word__
  const flagWord = __TEMPLATE_flag_word__
  const maxCount = __TEMPLATE_max_count__

  // Everything used later is taken now, at document start, before any page script has run, and
  // called through the captured Reflect.apply: page code that replaces a global or a prototype
  // member later cannot see the seal go past or steer the checks.
  const apply = Reflect.apply
  const NativePromise = Promise
  const promiseResolve = Promise.resolve
  const promiseReject = Promise.reject
  const NativeTypeError = TypeError
  const isInteger = Number.isInteger
  const numberToString = Object.getOwnPropertyDescriptor(Number.prototype, 'toString').value
  // Where this document is. Location's members cannot be redefined by page code, and their
  // getters are taken now, so a page cannot make its document seem to be elsewhere.
  const pageLocation = window.location
  const locationGetter = (name) =>
    (Object.getOwnPropertyDescriptor(pageLocation, name) || Object.getOwnPropertyDescriptor(Location.prototype, name)).get
  const protocolOf = locationGetter('protocol')
  const hostOf = locationGetter('host')
  // The chat's origin as this engine spells a location of it (case, default port).
  let chatProtocol = null
  let chatHost = null
  try {
    const parsed = new URL(chatUrl)
    if (parsed.host !== '') {
      chatProtocol = parsed.protocol
      chatHost = parsed.host
    }
  } catch (e) {}

  // The engine's handler for the badge channel, taken before page code could plant its own.
  let handler = null
  let handlerPost = null
  const handlers = window.webkit && window.webkit.messageHandlers
  if (handlers && handlers[handlerName]) {
    handler = handlers[handlerName]
    handlerPost = handler.postMessage
  }

  // The seal of the origin this document is of now; null for any other origin.
  function sealHere() {
    const protocol = apply(protocolOf, pageLocation, [])
    const host = apply(hostOf, pageLocation, [])
    if (protocol === privateProtocol && host === privateHost) return privateSeal
    if (chatHost !== null && protocol === chatProtocol && host === chatHost) return chatSeal
    return null
  }

  function send(word) {
    const seal = sealHere()
    if (seal === null || handlerPost === null) return
    apply(handlerPost, handler, [seal + ' ' + word])
  }

  const resolved = () => apply(promiseResolve, NativePromise, [undefined])

  // Written with rest parameters, so that each reports a length of 0, as in browsers.
  const api = {
    setAppBadge(...args) {
      const contents = args[0]
      // No contents (or undefined): a badge without a number.
      if (contents === undefined) {
        send(flagWord)
        return resolved()
      }
      // Only a whole number that a launcher can show: browsers would turn "3" into 3 and 1.5
      // into 1, which would show a count the page never meant.
      if (typeof contents !== 'number' || !isInteger(contents) || contents < 0 || contents > maxCount) {
        return apply(promiseReject, NativePromise, [
          new NativeTypeError(
            "Failed to execute 'setAppBadge' on 'Navigator': the contents must be a whole number from 0 to " +
              apply(numberToString, maxCount, [])
          )
        ])
      }
      send(contents === 0 ? clearWord : apply(numberToString, contents, []))
      return resolved()
    },
    clearAppBadge() {
      send(clearWord)
      return resolved()
    }
  }
  for (const name of ['setAppBadge', 'clearAppBadge']) {
    Object.defineProperty(Navigator.prototype, name, {
      value: api[name],
      writable: true,
      enumerable: true,
      configurable: true
    })
  }
})()
