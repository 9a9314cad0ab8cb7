import { describe, expect, it, vi } from "vitest";
import { backendApi } from "./backendApi";
import { withMinimumDuration } from "./withMinimumDuration";

function recordingShell() {
  const invoke = vi.fn(async (..._args: [string, object]) => "ok");
  const listeners: Record<string, (payload: unknown) => void> = {};
  const unlisten = vi.fn(() => {
    throw new Error("already gone");
  });
  window.revlane = {
    invoke,
    listen: vi.fn(async (event: string, handler: (payload: unknown) => void) => {
      listeners[event] = handler;
      return unlisten;
    }),
    openUrl: vi.fn(async () => {}),
    hideWindow: vi.fn(async () => {}),
  };
  return { invoke, listeners, unlisten };
}

describe("backendApi", () => {
  it.each([
    ["authenticate", ["ghp_x"], "authenticate", { token: "ghp_x" }],
    ["isAuthenticated", [], "is_authenticated", {}],
    ["homepage", [], "homepage", {}],
    ["findPullRequests", ["mentionned"], "find_pull_requests", { filter: "mentionned" }],
    ["findRepositories", [{ owner: "quillwork", query: "" }], "find_repositories", { params: { owner: "quillwork", query: "" } }],
    ["isAutoStartEnabled", [], "is_autostart_enabled", {}],
    ["enableAutoStart", [], "enable_autostart", {}],
    ["disableAutoStart", [], "disable_autostart", {}],
    ["showCurrentWindow", [], "show_window", {}],
    ["startAuthFlow", [], "start_oauth_flow", {}],
    ["findWorkflows", [{ owner: "quillwork", repository: "nib" }], "find_workflows", { params: { owner: "quillwork", repository: "nib" } }],
    ["extractWorkflowVariables", [{ a: 1 }], "extract_workflow_variables", { params: { a: 1 } }],
    ["runWorkflow", [{ a: 1 }], "run_workflow", { params: { a: 1 } }],
    ["updateSetting", [{ monitorInterval: 30 }], "update_setting", { params: { monitorInterval: 30 } }],
    ["getSettings", [], "get_settings", {}],
    ["monitorPullRequests", [], "monitor_review_requested", {}],
    ["stopMonitoring", [], "stop_monitoring", {}],
    ["replaceGlobalShortcut", ["ctrl+shift+K"], "replace_global_shortcut", { params: "ctrl+shift+K" }],
    ["getDesktopShortcut", [], "get_desktop_shortcut", {}],
    ["setUpDesktopShortcut", [], "set_up_desktop_shortcut", {}],
    ["getToken", [], "get_token", {}],
    ["restartApp", [], "restart_app", {}],
    ["deleteToken", [], "delete_token", {}],
    ["notificationAskPermission", [], "notification_ask_permissions", {}],
    ["submitFeedback", [{ kind: "bug", email: "a@b.example", body: "hi" }], "submit_feedback", { data: { kind: "bug", email: "a@b.example", body: "hi" } }],
  ] as const)("%s calls %s", async (operation, args, command, sent) => {
    const { invoke } = recordingShell();
    const call = backendApi[operation] as (...a: unknown[]) => Promise<unknown>;
    await call(...args);
    expect(invoke).toHaveBeenCalledWith(command, sent);
  });

  it("rejects with the backend's error value unchanged", async () => {
    const { invoke } = recordingShell();
    invoke.mockRejectedValueOnce("token is missing");
    await expect(backendApi.homepage()).rejects.toBe("token is missing");
    invoke.mockRejectedValueOnce({ email: ["is invalid"] });
    await expect(backendApi.submitFeedback({ kind: "bug", email: "x", body: "y" })).rejects.toEqual({ email: ["is invalid"] });
  });

  it("hands the handler the event with its payload, and ignores a failing unsubscribe", async () => {
    const { listeners, unlisten } = recordingShell();
    const handler = vi.fn();
    const stop = await backendApi.onThemeChanged(handler);
    listeners.ThemeChanged({ themeChanged: "light" });
    expect(handler).toHaveBeenCalledWith({ event: "ThemeChanged", payload: { themeChanged: "light" } });
    expect(() => stop()).not.toThrow();
    expect(unlisten).toHaveBeenCalled();
  });
});

describe("withMinimumDuration", () => {
  it("waits for the timer even when the call is done, and throws the call's failure", async () => {
    vi.useFakeTimers();
    try {
      let settled = false;
      const ok = withMinimumDuration(Promise.resolve("done")).then((value) => {
        settled = true;
        return value;
      });
      await vi.advanceTimersByTimeAsync(999);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      await expect(ok).resolves.toBe("done");

      const failed = withMinimumDuration(Promise.reject("bad credentials"));
      failed.catch(() => {});
      await vi.advanceTimersByTimeAsync(1000);
      await expect(failed).rejects.toBe("bad credentials");
    } finally {
      vi.useRealTimers();
    }
  });
});
