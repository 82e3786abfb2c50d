// The page's side of a web view's named handlers, run in the page's own world of its top document
// before the page's scripts: window.korvane.callHandler("pluginAction", ...args) answers a promise of
// the handler's reply. The call travels as a DOM event to the view's isolated bridge script, which
// alone can reach the application.
(function () {
  'use strict';
  if (window.korvane) return;
  const pending = new Map();
  let nextId = 1;
  document.addEventListener('korvane-handler-reply', function (event) {
    let message;
    try {
      message = JSON.parse(event.detail);
    } catch (e) {
      return;
    }
    const resolve = pending.get(message.id);
    if (!resolve) return;
    pending.delete(message.id);
    resolve(message.reply);
  });
  function callHandler(name) {
    const args = Array.prototype.slice.call(arguments, 1);
    if (name !== 'pluginAction') return Promise.reject(new Error('Unknown handler: ' + name));
    return new Promise(function (resolve) {
      const id = nextId++;
      pending.set(id, resolve);
      document.dispatchEvent(new CustomEvent('korvane-handler-call', {detail: JSON.stringify({id: id, args: args})}));
    });
  }
  Object.defineProperty(window, 'korvane', {value: Object.freeze({callHandler: callHandler}), enumerable: false});
})();
