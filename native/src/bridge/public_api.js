// The shell's public API object: `core` for calls of any command, and one namespace per
// built-in service whose functions are thin wrappers over invoke("plugin:<service>|<command>").
;(function () {
  'use strict'
  const bridge = window[__TEMPLATE_bridge_object__]
  const SERIALIZE_TO_IPC_FN = __TEMPLATE_to_ipc_key__
  const channelPrefix = __TEMPLATE_channel_arg_prefix__

  // ---- core ----

  // A page's own stand-in for the host, for testing page code without one (see `mocks`).
  let mockHandler = null

  function invoke(cmd, args = {}, options) {
    if (mockHandler !== null) {
      const handler = mockHandler
      return new Promise((resolve) => resolve(handler(cmd, args, options)))
    }
    return bridge.invoke(cmd, args, options)
  }

  const transformCallback = (callback, once = false) => bridge.transformCallback(callback, once)
  const convertFileSrc = (filePath, protocol = 'asset') => bridge.convertFileSrc(filePath, protocol)

  // Receives a sequence of messages from a command by callback id. The host sends packets
  // { index, message }, { index, fetch: payloadId } for a payload too large to push, and
  // { index, end: true } after the last one; messages reach `onmessage` in index order.
  class Channel {
    #onmessage = () => {}
    #next = 0
    #pending = new Map()

    constructor(onmessage) {
      if (typeof onmessage === 'function') this.#onmessage = onmessage
      this.id = transformCallback((packet) => this.#receive(packet))
    }

    set onmessage(handler) {
      this.#onmessage = handler
    }
    get onmessage() {
      return this.#onmessage
    }

    #receive(packet) {
      if (packet === null || typeof packet !== 'object') return
      if (!('fetch' in packet)) {
        this.#settle(packet.index, packet)
        return
      }
      bridge.fetchChannelData(packet.fetch).then(
        (message) => this.#settle(packet.index, { message }),
        (reason) => {
          console.error('channel ' + this.id + ' lost message ' + packet.index + ':', reason)
          this.#settle(packet.index, { lost: true })
        }
      )
    }

    #settle(index, entry) {
      this.#pending.set(index, entry)
      while (this.#pending.has(this.#next)) {
        const current = this.#pending.get(this.#next)
        this.#pending.delete(this.#next)
        this.#next += 1
        if (current.end) {
          bridge.unregisterCallback(this.id)
          this.#pending.clear()
          return
        }
        if (!current.lost) this.#onmessage(current.message)
      }
    }

    [SERIALIZE_TO_IPC_FN]() {
      return channelPrefix + this.id
    }
    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]()
    }
  }

  // An object that lives on the host and that the page refers to by number.
  class Resource {
    #rid
    constructor(rid) {
      this.#rid = rid
    }
    get rid() {
      return this.#rid
    }
    close() {
      return invoke('plugin:resources|close', { rid: this.#rid })
    }
  }

  class PluginListener {
    constructor(plugin, event, channelId) {
      this.plugin = plugin
      this.event = event
      this.channelId = channelId
    }
    unregister() {
      return invoke('plugin:' + this.plugin + '|remove_listener', {
        event: this.event,
        channelId: this.channelId
      })
    }
  }

  async function addPluginListener(plugin, event, callback) {
    const handler = new Channel(callback)
    await invoke('plugin:' + plugin + '|register_listener', { event, handler })
    return new PluginListener(plugin, event, handler.id)
  }

  const core = Object.freeze({
    invoke,
    transformCallback,
    convertFileSrc,
    Channel,
    PluginListener,
    Resource,
    SERIALIZE_TO_IPC_FN,
    addPluginListener,
    checkPermissions: (plugin) => invoke('plugin:' + plugin + '|check_permissions'),
    requestPermissions: (plugin) => invoke('plugin:' + plugin + '|request_permissions'),
    isMorva: () => window[__TEMPLATE_window_flag__] === true
  })

  // ---- thin wrappers ----

  const camelCase = (name) => name.replace(/_([a-z])/g, (_, letter) => letter.toUpperCase())

  // One function per command; its positional arguments travel under `keys`, in order.
  function wrap(service, command, keys) {
    return (...values) => {
      const args = {}
      keys.forEach((key, i) => {
        if (values[i] !== undefined) args[key] = values[i]
      })
      return invoke('plugin:' + service + '|' + command, args)
    }
  }

  // A table of function name -> [command, ...argument keys].
  function commands(service, table) {
    const namespace = {}
    for (const [name, [command, ...keys]] of Object.entries(table)) {
      namespace[name] = wrap(service, command, keys)
    }
    return namespace
  }

  // Commands named like their functions, all taking the same argument keys.
  function uniform(service, names, keys) {
    const namespace = {}
    for (const command of names) namespace[camelCase(command)] = wrap(service, command, keys)
    return namespace
  }

  const app = Object.freeze(
    commands('app', {
      getName: ['name'],
      getVersion: ['version'],
      getMorvaVersion: ['morva_version'],
      getIdentifier: ['identifier'],
      getBundleType: ['bundle_type'],
      supportsMultipleWindows: ['supports_multiple_windows'],
      defaultWindowIcon: ['default_window_icon'],
      show: ['app_show'],
      hide: ['app_hide'],
      setTheme: ['set_app_theme', 'theme'],
      setDockVisibility: ['set_dock_visibility', 'visible'],
      fetchDataStoreIdentifiers: ['fetch_data_store_identifiers'],
      removeDataStore: ['remove_data_store', 'uuid']
    })
  )

  // Sizes and positions in logical points or device pixels; they cross the bridge tagged with
  // their kind.
  class LogicalSize {
    constructor(width, height) {
      this.width = width
      this.height = height
    }
    toPhysical(scaleFactor) {
      return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor)
    }
    [SERIALIZE_TO_IPC_FN]() {
      return { Logical: { width: this.width, height: this.height } }
    }
  }
  class PhysicalSize {
    constructor(width, height) {
      this.width = width
      this.height = height
    }
    toLogical(scaleFactor) {
      return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor)
    }
    [SERIALIZE_TO_IPC_FN]() {
      return { Physical: { width: this.width, height: this.height } }
    }
  }
  class LogicalPosition {
    constructor(x, y) {
      this.x = x
      this.y = y
    }
    toPhysical(scaleFactor) {
      return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor)
    }
    [SERIALIZE_TO_IPC_FN]() {
      return { Logical: { x: this.x, y: this.y } }
    }
  }
  class PhysicalPosition {
    constructor(x, y) {
      this.x = x
      this.y = y
    }
    toLogical(scaleFactor) {
      return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor)
    }
    [SERIALIZE_TO_IPC_FN]() {
      return { Physical: { x: this.x, y: this.y } }
    }
  }
  const dpi = Object.freeze({ LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition })

  const eventRegistry = () => window[__TEMPLATE_event_registry_object__]

  // The shell's own events. A page that listens to CLOSE_REQUESTED keeps its window open until
  // it emits CLOSE_APPROVED to its own window (onCloseRequested does that for it).
  const MorvaEvent = Object.freeze({
    CLOSE_REQUESTED: 'morva://close-requested',
    CLOSE_APPROVED: 'morva://close-approved',
    DRAG_ENTER: 'morva://drag-enter',
    DRAG_OVER: 'morva://drag-over',
    DRAG_DROP: 'morva://drag-drop',
    DRAG_LEAVE: 'morva://drag-leave'
  })

  async function listen(event, handler, options = {}) {
    const handlerId = transformCallback(handler)
    let eventId
    try {
      eventId = await invoke('plugin:event|listen', { event, target: options.target, handler: handlerId })
    } catch (e) {
      bridge.unregisterCallback(handlerId)
      throw e
    }
    eventRegistry().registerListener(event, eventId, handlerId)
    return () => {
      eventRegistry().unregisterListener(event, eventId)
      return invoke('plugin:event|unlisten', { event, eventId })
    }
  }

  async function once(event, handler, options = {}) {
    let unlisten = null
    let fired = false
    unlisten = await listen(
      event,
      (received) => {
        if (fired) return
        fired = true
        if (unlisten) unlisten()
        handler(received)
      },
      options
    )
    // The event may have come before the listener's id did.
    if (fired) unlisten()
    return unlisten
  }

  const ownWindow = () => ({ kind: 'Window', label: bridge.metadata.currentWindow.label })

  // Runs `handler` when the user asks to close this page's window, then lets the window close
  // unless the handler called preventDefault(). A handler that throws does not keep it open.
  function onCloseRequested(handler) {
    return listen(
      MorvaEvent.CLOSE_REQUESTED,
      async (received) => {
        let prevented = false
        const request = Object.assign({}, received, {
          preventDefault() {
            prevented = true
          },
          isPreventDefault: () => prevented
        })
        try {
          await handler(request)
        } catch (e) {
          console.error('the close-request handler failed:', e)
          prevented = false
        }
        if (!prevented) await invoke('plugin:event|emit_to', { target: ownWindow(), event: MorvaEvent.CLOSE_APPROVED })
      },
      { target: ownWindow() }
    )
  }

  // Drags over this page's window: handler({ type: 'enter' | 'over' | 'drop' | 'leave', paths,
  // position }); resolves to one function that stops all four.
  async function onDragDropEvent(handler) {
    const kinds = { [MorvaEvent.DRAG_ENTER]: 'enter', [MorvaEvent.DRAG_OVER]: 'over', [MorvaEvent.DRAG_DROP]: 'drop', [MorvaEvent.DRAG_LEAVE]: 'leave' }
    const stops = await Promise.all(
      Object.entries(kinds).map(([name, type]) =>
        listen(name, (received) => handler(Object.assign({ type }, received.payload)), { target: ownWindow() })
      )
    )
    return () => Promise.all(stops.map((stop) => stop()))
  }

  const event = Object.freeze({
    MorvaEvent,
    listen,
    once,
    emit: (name, payload) => invoke('plugin:event|emit', { event: name, payload }),
    emitTo: (target, name, payload) => invoke('plugin:event|emit_to', { target, event: name, payload }),
    onCloseRequested,
    onDragDropEvent
  })

  class Image extends Resource {
    static async new(rgba, width, height) {
      return new Image(await invoke('plugin:image|new', { rgba, width, height }))
    }
    // The file's bytes travel as they are, not as a list of numbers.
    static async fromBytes(bytes) {
      const raw = bytes instanceof ArrayBuffer || ArrayBuffer.isView(bytes) ? bytes : Uint8Array.from(bytes)
      return new Image(await invoke('plugin:image|from_bytes', raw))
    }
    static async fromPath(path) {
      return new Image(await invoke('plugin:image|from_path', { path }))
    }
    // The pixels as a Uint8Array, four bytes a pixel, rows top to bottom.
    async rgba() {
      const pixels = await invoke('plugin:image|rgba', { rid: this.rid })
      return pixels instanceof ArrayBuffer ? new Uint8Array(pixels) : Uint8Array.from(pixels)
    }
    size() {
      return invoke('plugin:image|size', { rid: this.rid })
    }
  }
  const image = Object.freeze({ Image })

  // Menus and items are host objects referred to as {rid, kind, id}; the functions below take
  // the rid and kind of the one they act on. A function given as `handler` to `create` hears
  // the id of every item of that menu (or that item) the user chooses.
  const menuCommands = commands('menu', {
    createDefault: ['create_default'],
    append: ['append', 'rid', 'kind', 'items'],
    prepend: ['prepend', 'rid', 'kind', 'items'],
    insert: ['insert', 'rid', 'kind', 'items', 'position'],
    remove: ['remove', 'rid', 'kind', 'item'],
    removeAt: ['remove_at', 'rid', 'kind', 'position'],
    items: ['items', 'rid', 'kind'],
    get: ['get', 'rid', 'kind', 'id'],
    popup: ['popup', 'rid', 'kind', 'window', 'at'],
    setAsAppMenu: ['set_as_app_menu', 'rid'],
    setAsWindowMenu: ['set_as_window_menu', 'rid', 'window'],
    setAsHelpMenuForNSApp: ['set_as_help_menu_for_nsapp', 'rid'],
    setAsWindowsMenuForNSApp: ['set_as_windows_menu_for_nsapp', 'rid'],
    text: ['text', 'rid', 'kind'],
    setText: ['set_text', 'rid', 'kind', 'text'],
    isEnabled: ['is_enabled', 'rid', 'kind'],
    setEnabled: ['set_enabled', 'rid', 'kind', 'enabled'],
    setAccelerator: ['set_accelerator', 'rid', 'kind', 'accelerator'],
    isChecked: ['is_checked', 'rid', 'kind'],
    setChecked: ['set_checked', 'rid', 'kind', 'checked'],
    setIcon: ['set_icon', 'rid', 'kind', 'icon']
  })
  const menu = Object.freeze(
    Object.assign(menuCommands, {
      create(kind, options, handler) {
        const args = { kind }
        if (options !== undefined) args.options = options
        if (typeof handler === 'function') args.handler = new Channel(handler)
        else if (handler !== undefined) args.handler = handler
        return invoke('plugin:menu|new', args)
      }
    })
  )

  const mocks = Object.freeze({
    // Answers every call of `core.invoke` with handler(cmd, args, options) until clearMocks.
    mockIPC(handler) {
      mockHandler = handler
    },
    clearMocks() {
      mockHandler = null
    }
  })

  // The path service publishes its separators under `plugins` when the page loads.
  const pathData = () => (bridge.plugins && bridge.plugins.path) || {}
  // The folders resolveDirectory knows, by name; each also has its own function (appDataDir()).
  const BaseDirectory = Object.freeze(
    Object.fromEntries(
      ['appData', 'appConfig', 'appCache', 'appLocalData', 'appLog', 'data', 'config', 'cache',
        'localData', 'home', 'desktop', 'document', 'download', 'music', 'picture', 'public',
        'template', 'video', 'font', 'temp', 'runtime', 'executable'].map((name) => [
        name.charAt(0).toUpperCase() + name.slice(1),
        name
      ])
    )
  )
  const directoryFunctions = Object.fromEntries(
    Object.values(BaseDirectory).map((name) => [
      name + 'Dir',
      () => invoke('plugin:path|resolve_directory', { directory: name })
    ])
  )
  const path = Object.freeze(
    Object.assign(
      {
        BaseDirectory,
        sep: () => pathData().sep,
        delimiter: () => pathData().delimiter,
        join: (...paths) => invoke('plugin:path|join', { paths }),
        resolve: (...paths) => invoke('plugin:path|resolve', { paths })
      },
      directoryFunctions,
      commands('path', {
        resolveDirectory: ['resolve_directory', 'directory', 'path'],
        normalize: ['normalize', 'path'],
        dirname: ['dirname', 'path'],
        extname: ['extname', 'path'],
        basename: ['basename', 'path', 'ext'],
        isAbsolute: ['is_absolute', 'path']
      })
    )
  )

  const tray = Object.freeze(
    commands('tray', {
      create: ['new', 'options', 'handler'],
      getById: ['get_by_id', 'id'],
      removeById: ['remove_by_id', 'id'],
      setIcon: ['set_icon', 'rid', 'icon'],
      setMenu: ['set_menu', 'rid', 'menu'],
      setTooltip: ['set_tooltip', 'rid', 'tooltip'],
      setTitle: ['set_title', 'rid', 'title'],
      setVisible: ['set_visible', 'rid', 'visible'],
      setTempDirPath: ['set_temp_dir_path', 'rid', 'path'],
      setIconAsTemplate: ['set_icon_as_template', 'rid', 'asTemplate'],
      setShowMenuOnLeftClick: ['set_show_menu_on_left_click', 'rid', 'onLeft'],
      setIconWithAsTemplate: ['set_icon_with_as_template', 'rid', 'icon', 'asTemplate']
    })
  )

  const webview = Object.freeze(
    Object.assign(
      {
        getCurrentWebview: () => bridge.metadata.currentWebview,
        getAllWebviews: () => invoke('plugin:webview|get_all_webviews')
      },
      commands('webview', {
        position: ['webview_position', 'label'],
        size: ['webview_size', 'label'],
        close: ['webview_close', 'label'],
        show: ['webview_show', 'label'],
        hide: ['webview_hide', 'label'],
        setFocus: ['set_webview_focus', 'label'],
        setZoom: ['set_webview_zoom', 'label', 'value'],
        setPosition: ['set_webview_position', 'label', 'value'],
        setSize: ['set_webview_size', 'label', 'value'],
        print: ['print', 'label'],
        internalToggleDevtools: ['internal_toggle_devtools'],
        clearAllBrowsingData: ['clear_all_browsing_data']
      })
    )
  )

  // Window commands that take the window's label, and those that take a value with it.
  const labelOnly = [
    'activity_name', 'current_monitor', 'inner_position', 'inner_size', 'is_always_on_top',
    'is_closable', 'is_decorated', 'is_enabled', 'is_focused', 'is_fullscreen', 'is_maximizable',
    'is_maximized', 'is_minimizable', 'is_minimized', 'is_resizable', 'is_visible', 'outer_position',
    'outer_size', 'scale_factor', 'scene_identifier', 'theme', 'title', 'center', 'close', 'destroy',
    'hide', 'maximize', 'minimize', 'show', 'start_dragging', 'toggle_maximize', 'unmaximize',
    'unminimize', 'internal_toggle_maximize'
  ]
  const labelAndValue = [
    'set_always_on_bottom', 'set_always_on_top', 'set_closable', 'set_content_protected',
    'set_decorations', 'set_enabled', 'set_focus', 'set_focusable', 'set_fullscreen', 'set_icon',
    'set_maximizable', 'set_max_size', 'set_min_size', 'set_minimizable', 'set_position',
    'set_resizable', 'set_shadow', 'set_size', 'set_skip_taskbar', 'set_theme', 'set_title',
    'request_user_attention'
  ]
  const windowNamespace = Object.freeze(
    Object.assign(
      {
        getCurrentWindow: () => bridge.metadata.currentWindow,
        getAllWindows: () => invoke('plugin:window|get_all_windows'),
        availableMonitors: () => invoke('plugin:window|available_monitors'),
        primaryMonitor: () => invoke('plugin:window|primary_monitor'),
        cursorPosition: () => invoke('plugin:window|cursor_position'),
        monitorFromPoint: (x, y) => invoke('plugin:window|monitor_from_point', { x, y })
      },
      uniform('window', labelOnly, ['label']),
      uniform('window', labelAndValue, ['label', 'value'])
    )
  )

  // A window and its one web view, under the shared label.
  const webviewWindow = Object.freeze({
    getCurrentWebviewWindow: () => ({
      window: bridge.metadata.currentWindow,
      webview: bridge.metadata.currentWebview
    }),
    getAllWebviewWindows: () => invoke('plugin:window|get_all_windows')
  })

  const api = {
    app,
    core,
    dpi,
    event,
    image,
    menu,
    mocks,
    path,
    tray,
    webview,
    webviewWindow,
    window: windowNamespace
  }
  if (!Object.prototype.hasOwnProperty.call(window, __TEMPLATE_public_api_object__)) {
    Object.defineProperty(window, __TEMPLATE_public_api_object__, {
      value: api,
      writable: false,
      enumerable: true,
      configurable: false
    })
  }
})()
