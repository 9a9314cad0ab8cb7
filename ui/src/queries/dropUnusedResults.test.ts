import { QueryObserver, type QueryClient, type QueryKey } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dropUnusedResults } from "./dropUnusedResults";
import { createQueryClient, DROP_UNUSED_AFTER_MS } from "./queryClient";

let visibility: DocumentVisibilityState = "visible";

function setPageVisibility(state: DocumentVisibilityState) {
  visibility = state;
  document.dispatchEvent(new Event("visibilitychange"));
}

const homepage = { queryKey: ["homepage"], queryFn: async () => "home" };

// The result is still there 1 s before `dueInMs` from now, and gone 1 s after.
async function expectDroppedIn(cache: QueryClient, key: QueryKey, dueInMs: number) {
  await vi.advanceTimersByTimeAsync(dueInMs - 1_000);
  expect(cache.getQueryData(key)).toBeDefined();
  await vi.advanceTimersByTimeAsync(2_000);
  expect(cache.getQueryData(key)).toBeUndefined();
}

describe("dropping unused results", () => {
  let stop = () => {};
  const client = () => {
    const created = createQueryClient();
    stop = dropUnusedResults(created, DROP_UNUSED_AFTER_MS);
    return created;
  };

  beforeEach(() => {
    vi.useFakeTimers();
    visibility = "visible";
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
  });
  afterEach(() => {
    stop();
    Reflect.deleteProperty(document, "visibilityState");
    vi.useRealTimers();
  });

  it("drops a result 300 seconds after its last use", async () => {
    const cache = client();
    await cache.fetchQuery(homepage);
    await expectDroppedIn(cache, ["homepage"], 300_000);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("counts the 300 seconds from the latest fetch", async () => {
    const cache = client();
    await cache.fetchQuery(homepage);
    await vi.advanceTimersByTimeAsync(200_000);
    await cache.fetchQuery(homepage);
    await expectDroppedIn(cache, ["homepage"], 300_000);
  });

  it("keeps a result while a component uses it, and drops it 300 seconds after the last one leaves", async () => {
    const cache = client();
    const observer = new QueryObserver(cache, homepage);
    const unsubscribe = observer.subscribe(() => {});
    await vi.advanceTimersByTimeAsync(1_000_000);
    expect(cache.getQueryData(["homepage"])).toBe("home");

    unsubscribe();
    await expectDroppedIn(cache, ["homepage"], 300_000);
  });

  it("arms no timer while the page is hidden and drops what expired as the page becomes visible", async () => {
    const cache = client();
    await cache.fetchQuery(homepage);
    await vi.advanceTimersByTimeAsync(200_000);
    await cache.fetchQuery({ queryKey: ["settings"], queryFn: async () => true });

    setPageVisibility("hidden");
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(150_000);
    expect(cache.getQueryData(["homepage"])).toBe("home");

    setPageVisibility("visible");
    expect(cache.getQueryData(["homepage"])).toBeUndefined();
    expect(cache.getQueryData(["settings"])).toBe(true);
    // The result fetched 150 s ago goes when its own 300 s are over.
    await expectDroppedIn(cache, ["settings"], 150_000);
  });

  it("stops for good when asked", async () => {
    const cache = client();
    await cache.fetchQuery(homepage);
    stop();
    expect(vi.getTimerCount()).toBe(0);
    setPageVisibility("hidden");
    setPageVisibility("visible");
    await cache.fetchQuery({ queryKey: ["settings"], queryFn: async () => true });
    expect(vi.getTimerCount()).toBe(0);
    expect(cache.getQueryData(["homepage"])).toBe("home");
  });
});
