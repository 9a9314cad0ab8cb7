/*
 * Two JavaScript sources that together carry calls from a page to the program, and answers and
 * events back. A call gets a number in kPageWorld and travels as `revlane:call` to kIsolatedWorld,
 * which posts it to the message handler; the answer returns as `revlane:reply` with the same
 * number and settles the waiting promise. Events enter through `__revlaneDeliver` and reach the
 * page's listeners as `revlane:event`. The event names and JSON fields are repeated in both
 * scripts and must change together. Both must be in place before a page script calls, since a call
 * that nobody hears leaves its promise pending.
 */
#pragma once
// The page bridge, in two halves. The page's own world gets `window.revlane`; the
// bridge's isolated world holds the message handler, which the page (and anything it
// embeds) cannot see. The halves talk through DOM events carrying JSON text, the only
// values that cross between script worlds intact.

namespace revlane::bridge_script {

// The shell passes this name when it adds kIsolatedWorld, registers the handler and evaluates
// scripts for events, and all of these must name the same world. `__revlaneDeliver` is set on this
// world's own `window`: evaluated in another world, the delivery script would find it undefined,
// and its `&&` guard would drop the event without an error.
inline constexpr const char* kWorld = "revlane";
// This name is also spelled out in kIsolatedWorld (`messageHandlers.revlane`) and in the detail of
// the signal the shell connects, so all three change together. The handler must answer with the
// text of a JSON object that has at least one member and starts with its brace, because `answer`
// cuts the first character to put the number in: for call 7, `{"ok":true,"value":null}` becomes
// `{"id":7,"ok":true,"value":null}`. Link clicks post number 0, which no page call has, as those
// count from 1, and their answer is not passed on.
inline constexpr const char* kHandler = "revlane";

// Runs in the page's world before the page's scripts.
inline constexpr const char* kPageWorld = R"JS((() => {
  if (Object.prototype.hasOwnProperty.call(window, 'revlane')) return;
  const pending = new Map();
  const listeners = new Map();
  const unheard = new Map();
  let nextId = 1;
  const send = (message) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    let text;
    try {
      text = JSON.stringify(Object.assign({}, message, { id }));
    } catch (error) {
      pending.delete(id);
      reject(String(error));
      return;
    }
    document.dispatchEvent(new CustomEvent('revlane:call', { detail: text }));
  });
  document.addEventListener('revlane:reply', (event) => {
    if (typeof event.detail !== 'string') return;
    let reply;
    try { reply = JSON.parse(event.detail); } catch (_) { return; }
    const waiting = pending.get(reply.id);
    if (!waiting) return;
    pending.delete(reply.id);
    if (reply.ok) waiting.resolve(reply.value); else waiting.reject(reply.error);
  });
  document.addEventListener('revlane:event', (event) => {
    if (typeof event.detail !== 'string') return;
    let message;
    try { message = JSON.parse(event.detail); } catch (_) { return; }
    const handlers = listeners.get(message.event);
    // News that comes before the page listens (an update installed while it loaded)
    // waits, the latest of each name, for the first listener.
    if (!handlers || handlers.size === 0) { unheard.set(message.event, message.payload); return; }
    for (const handler of Array.from(handlers.values())) {
      try { handler(message.payload); } catch (error) { console.error(error); }
    }
  });
  let nextListener = 1;
  const api = {
    invoke: (name, args) => send({ kind: 'invoke', name: String(name), args: args === undefined ? {} : args }),
    listen: (event, handler) => {
      const key = String(event);
      const id = nextListener++;
      if (!listeners.has(key)) listeners.set(key, new Map());
      listeners.get(key).set(id, handler);
      if (unheard.has(key)) {
        const payload = unheard.get(key);
        unheard.delete(key);
        setTimeout(() => {
          if (!listeners.get(key).has(id)) { unheard.set(key, payload); return; }
          try { handler(payload); } catch (error) { console.error(error); }
        }, 0);
      }
      return Promise.resolve(() => {
        const handlers = listeners.get(key);
        if (handlers) handlers.delete(id);
      });
    },
    openUrl: (url) => send({ kind: 'open_url', url: String(url) }),
    hideWindow: () => send({ kind: 'hide_window' }),
  };
  Object.defineProperty(window, 'revlane', { value: Object.freeze(api), enumerable: false, configurable: false, writable: false });
})();
)JS";

// Runs in the bridge's isolated world of the same top frame.
inline constexpr const char* kIsolatedWorld = R"JS((() => {
  const handler = window.webkit.messageHandlers.revlane;
  const answer = (id, replyText) => {
    document.dispatchEvent(new CustomEvent('revlane:reply', {
      detail: '{"id":' + JSON.stringify(id) + ',' + replyText.slice(1),
    }));
  };
  const post = (message) => handler.postMessage(JSON.stringify(message));
  document.addEventListener('revlane:call', (event) => {
    if (typeof event.detail !== 'string') return;
    let message;
    try { message = JSON.parse(event.detail); } catch (_) { return; }
    if (typeof message !== 'object' || message === null || typeof message.id !== 'number') return;
    post(message).then(
      (replyText) => answer(message.id, String(replyText)),
      (error) => answer(message.id, JSON.stringify({ ok: false, error: String(error && error.message || error) })));
  });
  // Events from the backend, evaluated in this world.
  window.__revlaneDeliver = (eventName, payloadText) => {
    document.dispatchEvent(new CustomEvent('revlane:event', {
      detail: '{"event":' + JSON.stringify(eventName) + ',"payload":' + payloadText + '}',
    }));
  };
  // Links to the web, mail and phone leave through the default application: a primary
  // click on a link with target _blank, or with Control or Shift held, never with
  // Command (Super) or Alt held.
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node && typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A');
    if (!link || typeof link.href !== 'string' || !link.href) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try { url = new URL(link.href); } catch (_) { return; }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    event.preventDefault();
    post({ kind: 'open_url', url: url.href, id: 0 }).catch(() => {});
  });
})();
)JS";

}  // namespace revlane::bridge_script
