// Injected into the page of the window "main" before any of its own scripts run. Gives
// the interface window.__TOVU__: commands, events, local file addresses and the shell's
// built-in operations, over the Qt web channel (qwebchannel.js is injected just before).
(function () {
  'use strict';
  if (window.__TOVU__) return;
  // Only our own page gets the bridge.
  if (location.protocol !== 'app:' || location.host !== 'tovu') return;

  // A failed call: the sentence for the user, and its kind for the page's code to decide on.
  function failure(sentence, kind) {
    const error = new Error(sentence);
    error.kind = kind;
    return error;
  }

  let nextId = 1;
  const pending = new Map();
  const listeners = new Map();

  function settle(message) {
    if (typeof message.event === 'string') {
      const set = listeners.get(message.event);
      if (!set) return;
      for (const handler of Array.from(set)) {
        try {
          handler({ event: message.event, payload: message.payload });
        } catch (e) {
          setTimeout(() => { throw e; });
        }
      }
      return;
    }
    const call = pending.get(message.reply);
    if (!call) return;
    pending.delete(message.reply);
    if (!message.ok) {
      call.reject(failure(String(message.error), typeof message.kind === 'string' ? message.kind : 'other'));
    } else if (typeof message.bytes === 'string') {
      const text = atob(message.bytes);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      call.resolve(bytes.buffer);
    } else {
      call.resolve(message.value === undefined ? null : message.value);
    }
  }

  const native = new Promise((resolve) => {
    function connect() {
      if (typeof qt === 'undefined' || !qt.webChannelTransport || typeof QWebChannel === 'undefined') {
        setTimeout(connect, 5);
        return;
      }
      new QWebChannel(qt.webChannelTransport, (channel) => {
        const bridge = channel.objects.tovu;
        bridge.message.connect((text) => settle(JSON.parse(text)));
        resolve(bridge);
      });
    }
    connect();
  });

  function call(method, name, args) {
    if (args === undefined || args === null) args = {};
    let text;
    try {
      text = JSON.stringify(args);
    } catch (e) {
      return Promise.reject(failure('The arguments of \u201C' + name + '\u201D cannot be sent. (' + e + ')', 'refused'));
    }
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      native.then((bridge) => bridge[method](id, name, text));
    });
  }

  function encodePath(path) {
    return path.split('/').map(encodeURIComponent).join('/');
  }

  window.__TOVU__ = Object.freeze({
    invoke: (command, args) => call('invoke', command, args),
    builtin: (operation, args) => call('builtin', operation, args),
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = (e) => handler(e);
      set.add(entry);
      return Promise.resolve(() => { set.delete(entry); });
    },
    assetUrl(path, version) {
      if (typeof path !== 'string' || path === '' || path[0] !== '/') return null;
      let url = 'app://tovu/local' + encodePath(path);
      if (version !== undefined && version !== null) url += '?v=' + encodeURIComponent(String(version));
      return url;
    },
    openDialog: (options) => call('builtin', 'dialog.open', options || {}),
  });
})();
