// The view's bridge, run after qwebchannel.js in an isolated world of the top document only, so no
// page script and no script of a subframe can reach the channel. It passes the page's handler calls
// on with the document's real address and hands the replies back.
(function () {
  'use strict';
  if (window.top !== window) return;
  const documentToken = Math.random().toString(36).slice(2) + Date.now().toString(36);
  const waiting = [];
  let bridge = null;
  function send(message) {
    bridge.call(documentToken, message.id, location.href, window.top === window, JSON.stringify(message.args));
  }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.korvanePageHandlers;
    bridge.replied.connect(function (token, id, reply) {
      if (token !== documentToken) return;
      document.dispatchEvent(new CustomEvent('korvane-handler-reply', {detail: JSON.stringify({id: id, reply: JSON.parse(reply)})}));
    });
    waiting.splice(0).forEach(send);
  });
  document.addEventListener('korvane-handler-call', function (event) {
    let message;
    try {
      message = JSON.parse(event.detail);
    } catch (e) {
      return;
    }
    if (!message || typeof message.id !== 'number' || !Array.isArray(message.args)) return;
    if (bridge) send(message);
    else waiting.push(message);
  });
})();
