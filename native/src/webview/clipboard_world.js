// Morva's clipboard world: a script world of Morva's own in the top frame of every page, which
// page scripts can neither see nor reach. It holds back the paste the user makes with a key until
// Morva has read the clipboard's image, and tells Morva the markup a copy or cut handler set.
;(function () {
  'use strict'
  const handler = window.webkit.messageHandlers[__TEMPLATE_message_handler__]
  const maxMessage = __TEMPLATE_max_message__
  // A message longer than Morva takes is not sent.
  const post = (message) => {
    const text = JSON.stringify(message)
    if (text.length <= maxMessage) handler.postMessage(text)
  }
  const filesEvent = __TEMPLATE_files_event__
  const copyEvent = __TEMPLATE_copy_event__

  // This document's id, drawn in this world, which page code cannot read. Morva's scripts for a
  // paste run only where this world holds the same id, with the check the bridge's scripts use
  // in the page's world: a page that has moved on to another document never takes what was read
  // for this one.
  const documentId = (() => {
    const bytes = new Uint8Array(16)
    crypto.getRandomValues(bytes)
    let hex = ''
    for (const byte of bytes) hex += byte.toString(16).padStart(2, '0')
    return hex
  })()
  Object.defineProperty(window, __TEMPLATE_bridge_object__, {
    value: Object.freeze({ [__TEMPLATE_document_id_member__]: documentId })
  })

  // The engine pastes while it handles Ctrl+V or Shift+Insert, unless the page's keydown handler
  // prevents it: a trusted paste event that comes while such a key is handled is the user's.
  // The physical V key counts too, for layouts whose V key types another letter.
  let pasteKey = false
  const isPasteKey = (event) =>
    !event.altKey &&
    !event.metaKey &&
    ((event.ctrlKey && !event.shiftKey && (event.key === 'v' || event.key === 'V' || event.code === 'KeyV')) ||
      (event.shiftKey && !event.ctrlKey && event.key === 'Insert'))
  addEventListener(
    'keydown',
    (event) => {
      if (!event.isTrusted || !isPasteKey(event)) return
      pasteKey = true
      setTimeout(() => {
        pasteKey = false
      }, 0)
    },
    true
  )

  // The user's paste: neither the page nor the engine acts on it. Morva reads the clipboard and
  // has the engine paste again, with the image handed over first (arm, below). That paste, like
  // any paste that comes from no key (the Edit menu's and the context menu's go the same way as
  // Morva's, a page's own execCommand), goes through.
  addEventListener(
    'paste',
    (event) => {
      if (!event.isTrusted || !pasteKey) return
      pasteKey = false
      event.stopImmediatePropagation()
      event.preventDefault()
      post({ paste: documentId })
    },
    true
  )

  // Hands the page's world the image for the pastes until finish(): a DataTransfer holding it as
  // a File (none: no image), as an event only that world's first listener sees.
  const handOver = (data) => dispatchEvent(new ClipboardEvent(filesEvent, { clipboardData: data }))
  Object.defineProperty(window, __TEMPLATE_paste_object__, {
    value: Object.freeze({
      arm(image, type, name) {
        const data = new DataTransfer()
        if (image !== null) {
          const text = atob(image)
          const bytes = new Uint8Array(text.length)
          for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i)
          data.items.add(new File([bytes], name, { type }))
        }
        handOver(data)
        return true
      },
      finish() {
        handOver(null)
        return true
      }
    })
  })

  // A trusted copy or cut, while it is dispatched: the page's world hands over what the page's
  // handlers set as they set it. Once the engine has put it on the clipboard, the markup goes to
  // Morva, which puts it there as the page wrote it, where the engine put a rewriting of it.
  //
  // The engine rewrites the markup so that other programs never get script from a page: it
  // drops script elements, event handler attributes and script addresses. Markup that holds any
  // of these, or a frame or plug-in that could, keeps the engine's rewriting.
  const parser = new DOMParser()
  const scriptAddress = /^(javascript|vbscript):/
  const holdsScript = (markup) => {
    // An inert document: nothing in it runs or loads.
    const parsed = parser.parseFromString(markup, 'text/html')
    if (parsed.querySelector('script, iframe, frame, object, embed')) return true
    for (const element of parsed.querySelectorAll('*')) {
      for (const attribute of element.attributes) {
        if (attribute.name.toLowerCase().startsWith('on') || attribute.name.toLowerCase() === 'srcdoc') return true
        // Addresses are read as URL parsers read them: without spaces and controls, in any case.
        if (scriptAddress.test(attribute.value.replace(/[\u0000-\u0020]/g, '').toLowerCase())) return true
      }
    }
    return false
  }
  let copying = null
  let markup = ''
  const onCopy = (event) => {
    if (!event.isTrusted) return
    copying = event
    markup = ''
    setTimeout(() => {
      if (copying !== event) return
      copying = null
      if (event.defaultPrevented && markup !== '' && !holdsScript(markup)) post({ copied: markup })
    }, 0)
  }
  addEventListener('copy', onCopy, true)
  addEventListener('cut', onCopy, true)
  addEventListener(
    copyEvent,
    (event) => {
      event.stopImmediatePropagation()
      // Only while the copy is being dispatched: what the page hands over then is what it could
      // have set itself.
      if (copying === null || copying.eventPhase === Event.NONE || event.clipboardData === null) return
      markup = event.clipboardData.getData('text/html')
    },
    true
  )
})()
