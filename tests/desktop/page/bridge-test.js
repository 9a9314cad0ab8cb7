// A stand-in for the UI that exercises the page bridge and reports what it sees as
// console lines "REVLANE-TEST {json}", which the desktop tests read.
(() => {
  const config = window.revlaneTest || {};
  const mode = config.mode || 'observe';
  const pageId = Math.random().toString(36).slice(2);
  const report = (kind, data) =>
    console.log('REVLANE-TEST ' + JSON.stringify(Object.assign({ kind, view: globalThis.currentView, pageId }, data)));
  const settle = (promise) => promise.then((value) => ({ ok: value }), (error) => ({ err: error }));
  // Scripts that hold the web process this long before the page can finish loading, as
  // on a slow machine.
  if (config.busyMs) {
    const end = Date.now() + config.busyMs;
    while (Date.now() < end);
  }

  report('loaded', {
    currentView: globalThis.currentView,
    appVersion: globalThis.appVersion,
    settings: globalThis.settings,
    shortcutError: globalThis.shortcutError,
    bridge: typeof window.revlane,
    handlerVisible: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.revlane),
    path: location.pathname,
    visibility: document.visibilityState,
  });
  document.addEventListener('visibilitychange', () => report('visibility', { state: document.visibilityState }));

  const run = async () => {
    if (globalThis.currentView === 'setup' || globalThis.currentView === 'settings')
      report('show_window', await settle(window.revlane.invoke('show_window')));

    if (mode === 'late-listener') {
      // The theme changes before anybody listens; the first listener still hears of it.
      report('update_setting', await settle(window.revlane.invoke('update_setting', { params: { theme: config.changeTheme } })));
      await window.revlane.listen('ThemeChanged', (payload) => report('event', { payload }));
      report('listening', {});
    } else if (mode === 'observe') {
      report('get_settings', await settle(window.revlane.invoke('get_settings')));
      report('unknown', await settle(window.revlane.invoke('no_such_command', {})));
      const unlisten = await window.revlane.listen('ThemeChanged', (payload) => report('event', { payload }));
      report('listening', { unlisten: typeof unlisten });
      if (config.changeTheme)
        report('update_setting', await settle(window.revlane.invoke('update_setting', { params: { theme: config.changeTheme } })));
    } else if (mode === 'open') {
      report('open_url', await settle(window.revlane.openUrl(config.url)));
      report('open_refused', await settle(window.revlane.openUrl('file:///etc/passwd')));
      const link = document.createElement('a');
      link.href = config.linkUrl;
      link.target = '_blank';
      link.textContent = 'link';
      document.body.appendChild(link);
      link.click();
      report('clicked', { href: link.href });
    } else if (mode === 'foreign') {
      const frame = document.createElement('iframe');
      frame.src = config.foreignUrl + '/frame';
      frame.addEventListener('load', () => report('frame_load', {}));
      document.body.appendChild(frame);
      await new Promise((resolve) => setTimeout(resolve, 1000));
      report('navigating', {});
      location.href = config.foreignUrl + '/top';
      await new Promise((resolve) => setTimeout(resolve, 1000));
      report('still_here', { href: location.href });
    } else if (mode === 'navigate') {
      location.href = config.url;
    } else if (mode === 'malformed') {
      // Messages of the wrong shape, sent the way the bridge's own half sends them.
      const replies = new Map();
      document.addEventListener('revlane:reply', (event) => {
        const reply = JSON.parse(event.detail);
        if (reply.id >= 1000) replies.set(reply.id, reply);
      });
      const messages = config.messages || [];
      messages.forEach((message, i) => document.dispatchEvent(
        new CustomEvent('revlane:call', { detail: JSON.stringify(Object.assign({}, message, { id: 1000 + i })) })));
      const deadline = Date.now() + 20000;
      while (replies.size < messages.length && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 20));
      report('malformed', { replies: messages.map((_, i) => replies.get(1000 + i) || null) });
      report('get_settings', await settle(window.revlane.invoke('get_settings')));
    } else if (mode === 'escape') {
      // Every way a page has to leave for another site, one after the other.
      const pause = () => new Promise((resolve) => setTimeout(resolve, 500));
      const [first, second, third, fourth, fifth] = config.urls;
      const link = document.createElement('a');
      link.href = first;
      link.textContent = 'plain link';
      document.body.appendChild(link);
      link.click();
      await pause();
      report('escape_window', { opened: window.open(second) !== null });
      await pause();
      const form = document.createElement('form');
      form.method = 'GET';
      form.action = third;
      document.body.appendChild(form);
      form.submit();
      await pause();
      const refresh = document.createElement('meta');
      refresh.httpEquiv = 'refresh';
      refresh.content = '0;url=' + fourth;
      document.head.appendChild(refresh);
      await pause();
      location.assign(fifth);
      await pause();
      report('still_here', { href: location.href });
    } else if (mode === 'hide') {
      report('hide', await settle(window.revlane.hideWindow()));
    } else if (mode === 'calls') {
      // `unlessTheme`: a page whose settings already have this theme makes no call (a
      // program restarted by the calls must not do it again); `afterFile`: the calls
      // wait until the test puts that file, holding "go", beside the page (an unknown
      // path is answered with the page itself).
      const skip = config.unlessTheme && globalThis.settings && globalThis.settings.theme === config.unlessTheme;
      const go = () => fetch(config.afterFile).then((r) => (r.ok ? r.text() : ''), () => '');
      while (!skip && config.afterFile && (await go()).trim() !== 'go')
        await new Promise((resolve) => setTimeout(resolve, 100));
      for (const [name, args] of skip ? [] : config.calls || [])
        report('call', Object.assign({ name }, await settle(window.revlane.invoke(name, args))));
    } else if (mode === 'bench') {
      const batches = config.batches || 5;
      const means = [];
      for (let b = 0; b < batches; b++) {
        const start = performance.now();
        for (let i = 0; i < 1000; i++) await window.revlane.invoke('get_settings');
        means.push((performance.now() - start) / 1000);
      }
      report('bench', { means });
    }
    report('done', {});
  };
  run().catch((error) => report('failed', { error: String(error) }));
})();
