import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPageQueryClient, createQueryClient, retryDelay } from "./queryClient";
import { tokenQuery } from "./paletteQueries";
import { installFakeRevlane } from "@/test/fakeWindow";

describe("result cache", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("waits 1, 2 and 4 seconds between attempts, capped at 30 s", () => {
    expect([0, 1, 2, 3, 4, 5, 10].map(retryDelay)).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
  });

  it("retries a failing call three times, after 1, 2 and 4 seconds, then fails", async () => {
    const client = createQueryClient();
    const call = vi.fn().mockRejectedValue("invalid request:  Bad credentials");
    const result = client.fetchQuery({ queryKey: ["homepage"], queryFn: call });
    result.catch(() => {});

    await vi.advanceTimersByTimeAsync(0);
    expect(call).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(999);
    expect(call).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(call).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(2000);
    expect(call).toHaveBeenCalledTimes(3);
    await vi.advanceTimersByTimeAsync(3999);
    expect(call).toHaveBeenCalledTimes(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(call).toHaveBeenCalledTimes(4);
    await expect(result).rejects.toBe("invalid request:  Bad credentials");
    expect(call).toHaveBeenCalledTimes(4);
  });

  it("joins concurrent requests and keeps a result fresh for one second", async () => {
    const client = createQueryClient();
    const call = vi.fn().mockResolvedValue(42);
    const options = { queryKey: ["homepage"], queryFn: call };
    await Promise.all([client.fetchQuery(options), client.fetchQuery(options)]);
    expect(call).toHaveBeenCalledTimes(1);

    await vi.advanceTimersByTimeAsync(900);
    await client.fetchQuery(options);
    expect(call).toHaveBeenCalledTimes(1);

    await vi.advanceTimersByTimeAsync(200);
    await client.fetchQuery(options);
    expect(call).toHaveBeenCalledTimes(2);
  });

  it("a token is stale at once", async () => {
    vi.useRealTimers();
    const fake = installFakeRevlane();
    const client = createQueryClient();
    await client.fetchQuery(tokenQuery());
    await client.fetchQuery(tokenQuery());
    expect(fake.callsOf("get_token")).toHaveLength(2);
  });
});

describe("the page's client", () => {
  let visibility: DocumentVisibilityState = "visible";
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    visibility = "visible";
  });
  const becomes = (state: DocumentVisibilityState) => {
    visibility = state;
    document.dispatchEvent(new Event("visibilitychange", { bubbles: true }));
  };

  it("goes on with an attempt paused while the window was hidden once it is shown, before anything renders", async () => {
    const client = createPageQueryClient();
    const call = vi.fn().mockRejectedValueOnce(new Error("invalid request:  Service Unavailable")).mockResolvedValue(7);
    const result = client.fetchQuery({ queryKey: ["app"], queryFn: call });

    await vi.advanceTimersByTimeAsync(0);
    expect(call).toHaveBeenCalledTimes(1);
    // The palette hides once it has drawn its page: the retry waits.
    becomes("hidden");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(call).toHaveBeenCalledTimes(1);

    becomes("visible");
    await vi.advanceTimersByTimeAsync(0);
    expect(call).toHaveBeenCalledTimes(2);
    await expect(result).resolves.toBe(7);
    client.unmount();
  });
});
