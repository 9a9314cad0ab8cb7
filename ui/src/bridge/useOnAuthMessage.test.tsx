import { renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { installFakeRevlane } from "@/test/fakeWindow";
import { useOnAuthMessage } from "./useOnAuthMessage";

describe("useOnAuthMessage", () => {
  it("listens while shown, always calls the newest handler, and stops when removed", async () => {
    const fake = installFakeRevlane();
    const first = vi.fn();
    const second = vi.fn();
    const { rerender, unmount } = renderHook(({ handler }) => useOnAuthMessage(handler), {
      initialProps: { handler: first },
    });
    await waitFor(() => expect(fake.listenerCount("AuthMessage")).toBe(1));

    rerender({ handler: second });
    fake.emit("AuthMessage", { authMessage: { msg: null, ok: true } });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith({ event: "AuthMessage", payload: { authMessage: { msg: null, ok: true } } });
    expect(fake.listenerCount("AuthMessage")).toBe(1);

    unmount();
    expect(fake.listenerCount("AuthMessage")).toBe(0);
  });

  it("a component removed before the subscription is confirmed leaves no listener", async () => {
    const fake = installFakeRevlane();
    const { unmount } = renderHook(() => useOnAuthMessage(() => {}));
    unmount();
    // The subscription was made, and ended once it was confirmed.
    await waitFor(() => {
      expect(fake.subscriptionCount("AuthMessage")).toBe(1);
      expect(fake.listenerCount("AuthMessage")).toBe(0);
    });
  });
});
