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
