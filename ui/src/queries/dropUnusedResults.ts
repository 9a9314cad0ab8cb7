import type { Query, QueryClient } from "@tanstack/react-query";

// Drops the results that no shown component uses once they have gone unused
// for `afterMs`, and returns the function that stops doing so.
//
// The cache's own collector arms a timer for every result at every fetch;
// those timers wake the page while it is hidden in the tray, to drop results
// nobody can see. Here one timer runs, and only while the page is visible; a
// page that becomes visible again first drops what expired while it was hidden,
// before anything is drawn or fetched again.
export function dropUnusedResults(client: QueryClient, afterMs: number, doc: Document = document): () => void {
  const cache = client.getQueryCache();
  const startedAt = Date.now();
  const lastUse = new WeakMap<Query, number>();
  let timer: ReturnType<typeof setTimeout> | undefined;

  const isUnused = (query: Query) => query.getObserversCount() === 0 && query.state.fetchStatus === "idle";
  const expiresAt = (query: Query) => (lastUse.get(query) ?? startedAt) + afterMs;

  function dropExpired() {
    const now = Date.now();
    for (const query of cache.getAll()) if (isUnused(query) && expiresAt(query) <= now) cache.remove(query);
  }

  function stopTimer() {
    clearTimeout(timer);
    timer = undefined;
  }

  // An armed timer is never later than the next expiry: every use moves an
  // expiry later, and the timer looks for the next one when it fires.
  function armTimer() {
    if (timer !== undefined || doc.visibilityState === "hidden") return;
    const next = Math.min(...cache.getAll().filter(isUnused).map(expiresAt));
    if (next === Infinity) return;
    timer = setTimeout(
      () => {
        timer = undefined;
        dropExpired();
        armTimer();
      },
      Math.max(0, next - Date.now()),
    );
  }

  // A result is used when it is added or fetched, and until its last view
  // leaves; the events of views that re-render, on every keystroke, change
  // nothing here and are passed over.
  const unsubscribe = cache.subscribe((event) => {
    if (event.type !== "added" && event.type !== "updated" && event.type !== "observerRemoved") return;
    lastUse.set(event.query, Date.now());
    armTimer();
  });

  function onVisibilityChange() {
    if (doc.visibilityState === "hidden") {
      stopTimer();
    } else {
      dropExpired();
      armTimer();
    }
  }
  // On the document, this runs before the cache's own refetch on focus, which
  // listens on the window.
  doc.addEventListener("visibilitychange", onVisibilityChange);
  armTimer();

  return () => {
    doc.removeEventListener("visibilitychange", onVisibilityChange);
    unsubscribe();
    stopTimer();
  };
}
