import { QueryClient } from "@tanstack/react-query";

export const FRESH_FOR_MS = 1000;
export const DROP_UNUSED_AFTER_MS = 300_000;

// 1 s, 2 s, 4 s ... never more than 30 s between attempts.
export function retryDelay(failures: number): number {
  return Math.min(1000 * 2 ** failures, 30_000);
}

// One cache for the whole page. Stale results are shown at once and fetched
// again when a component that uses them is shown again or when the page
// becomes visible again; concurrent requests for one key share one call.
// Unused results are dropped by `dropUnusedResults`, which the page starts
// with the client: the cache's own collector would wake the hidden page.
export function createQueryClient() {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: FRESH_FOR_MS,
        gcTime: Infinity,
        retry: 3,
        retryDelay,
        refetchOnMount: true,
        refetchOnWindowFocus: true,
        refetchOnReconnect: false,
      },
    },
  });
}

// The page's own client. Its attempts pause while the window is hidden; it listens to
// the page's visibility from its first line, so that an attempt paused before the first
// render (which waits for the profile) goes on when the window is shown. Left to the
// provider, that listening would start only with a render that waits for it.
export function createPageQueryClient() {
  const client = createQueryClient();
  client.mount();
  return client;
}
