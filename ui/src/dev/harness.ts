// Entry of harness.html: runs the page in an ordinary browser. The fake
// bridge is installed only when no real shell provided window.revlane.
import { DEFAULT_SETTINGS } from "@/state/pageState";
import { createFakeRevlane, type FakeConfig, type FakeControl } from "./fakeBackend";

declare global {
  interface Window {
    __revlaneFake?: FakeControl;
    __revlaneFakeConfig?: FakeConfig;
    __revlaneHarness?: { startedAt: number; firstRenderAt?: number };
  }
}

const params = new URLSearchParams(location.search);

function numberParam(name: string): number | undefined {
  const value = params.get(name);
  return value === null ? undefined : Number(value);
}

if (!window.revlane) {
  const config: FakeConfig = {
    latencyMs: numberParam("latency"),
    organizations: params.get("orgs") === "none" ? "none" : "default",
    mentioned: params.get("mentioned") === "empty" ? "empty" : "default",
    manyItems: numberParam("items"),
    failOpenUrl: params.has("failOpen"),
    ...(params.has("expiry") ? { tokenExpiry: params.get("expiry") === "none" ? null : params.get("expiry") } : {}),
    ...window.__revlaneFakeConfig,
  };
  const { shell, control } = createFakeRevlane(config);
  window.revlane = shell;
  window.__revlaneFake = control;
  globalThis.currentView ??= params.get("view") ?? "palette";
  globalThis.appVersion ??= "0.1.0-harness";
  globalThis.settings ??= { ...DEFAULT_SETTINGS };
}

window.__revlaneHarness = { startedAt: performance.now() };

if (params.get("gallery") !== null) {
  void import("./gallery");
} else {
  void import("../main");
}
