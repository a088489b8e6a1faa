// Morva's part of pasting and copying in the page's own world, at document start.
//
// Pasting: the engine's paste event lists text/plain only when the clipboard offers exactly that
// type, and holds no image. Each trusted paste event's clipboardData is replaced, before any of
// the page's listeners sees it, by one with the same text and HTML (text/plain listed whenever
// there is text), the engine's files, and the image Morva read for this paste, handed over by
// Morva's clipboard world just before.
//
// Copying: while a trusted copy or cut is dispatched, what the page's handlers set on its
// clipboardData is handed to Morva's clipboard world as they set it, so that the markup can
// reach the desktop as the page wrote it.
//
// Everything used later is taken now, before any page script has run.
;(function () {
  'use strict'
  const apply = Reflect.apply
  const method = (prototype, name) => Object.getOwnPropertyDescriptor(prototype, name).value
  const getter = (prototype, name) => Object.getOwnPropertyDescriptor(prototype, name).get
  const listen = method(EventTarget.prototype, 'addEventListener')
  const dispatch = method(EventTarget.prototype, 'dispatchEvent')
  const stopNow = method(Event.prototype, 'stopImmediatePropagation')
  const clipboardDataOf = getter(ClipboardEvent.prototype, 'clipboardData')
  const typesOf = getter(DataTransfer.prototype, 'types')
  const filesOf = getter(DataTransfer.prototype, 'files')
  const itemsOf = getter(DataTransfer.prototype, 'items')
  const getData = method(DataTransfer.prototype, 'getData')
  const nativeSetData = method(DataTransfer.prototype, 'setData')
  const nativeClearData = method(DataTransfer.prototype, 'clearData')
  const addItem = method(DataTransferItemList.prototype, 'add')
  const fileCount = getter(FileList.prototype, 'length')
  const fileAt = method(FileList.prototype, 'item')
  const defineProperty = Object.defineProperty
  const NativeDataTransfer = DataTransfer
  const NativeClipboardEvent = ClipboardEvent
  const filesEvent = __TEMPLATE_files_event__
  const copyEvent = __TEMPLATE_copy_event__

  // The files of the paste Morva is making now; null between its pastes.
  let pasteFiles = null
  apply(listen, window, [
    filesEvent,
    (event) => {
      apply(stopNow, event, [])
      const data = apply(clipboardDataOf, event, [])
      pasteFiles = data === null ? null : apply(filesOf, data, [])
    },
    true
  ])

  const addFiles = (items, files) => {
    if (files === null) return
    const count = apply(fileCount, files, [])
    for (let i = 0; i < count; i++) apply(addItem, items, [apply(fileAt, files, [i])])
  }

  apply(listen, window, [
    'paste',
    (event) => {
      if (!event.isTrusted) return
      const engine = apply(clipboardDataOf, event, [])
      if (engine === null) return
      const filled = new NativeDataTransfer()
      const text = apply(getData, engine, ['text/plain'])
      if (text !== '') apply(nativeSetData, filled, ['text/plain', text])
      const types = apply(typesOf, engine, [])
      for (let i = 0; i < types.length; i++) {
        const type = types[i]
        if (type !== 'Files' && type !== 'text/plain') {
          apply(nativeSetData, filled, [type, apply(getData, engine, [type])])
        }
      }
      const items = apply(itemsOf, filled, [])
      addFiles(items, apply(filesOf, engine, []))
      addFiles(items, pasteFiles)
      defineProperty(event, 'clipboardData', { value: filled, configurable: true, enumerable: true })
    },
    true
  ])

  const onCopy = (event) => {
    if (!event.isTrusted) return
    const data = apply(clipboardDataOf, event, [])
    if (data === null) return
    // What the handlers set, kept apart, where Morva's world can read it.
    const record = new NativeDataTransfer()
    const handOver = () =>
      apply(dispatch, window, [new NativeClipboardEvent(copyEvent, { clipboardData: record })])
    const items = apply(itemsOf, data, [])
    const own = (target, name, value) =>
      defineProperty(target, name, { value, configurable: true, writable: true, enumerable: false })
    own(data, 'setData', function setData(type, value) {
      apply(nativeSetData, data, [type, value])
      apply(nativeSetData, record, [type, value])
      handOver()
    })
    own(data, 'clearData', function clearData(...type) {
      apply(nativeClearData, data, type)
      apply(nativeClearData, record, type)
      handOver()
    })
    own(items, 'add', function add(value, type) {
      const item = apply(addItem, items, [value, type])
      if (typeof value === 'string') {
        apply(nativeSetData, record, [type, value])
        handOver()
      }
      return item
    })
  }
  apply(listen, window, ['copy', onCopy, true])
  apply(listen, window, ['cut', onCopy, true])
})()
