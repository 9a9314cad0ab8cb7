// Starts a subscription and returns the cleanup that ends it, even when the
// component goes away before the subscription is confirmed.
export function subscribeWhileMounted<E>(
  start: (handler: (event: E) => void) => Promise<() => void>,
  handler: (event: E) => void,
): () => void {
  let ended = false;
  let unlisten: (() => void) | undefined;
  start(handler)
    .then((stop) => {
      if (ended) stop();
      else unlisten = stop;
    })
    .catch(() => {});
  return () => {
    ended = true;
    unlisten?.();
  };
}
