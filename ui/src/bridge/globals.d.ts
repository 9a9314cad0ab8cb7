import type { Settings, View } from "@/lib/types";

// What the desktop shell installs before the page's scripts run.
export interface RevlaneShell {
  invoke(name: string, args: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  openUrl(url: string): Promise<void>;
  hideWindow(): Promise<void>;
}

declare global {
  interface Window {
    revlane: RevlaneShell;
  }
  // eslint-disable-next-line no-var
  var currentView: View | (string & {}) | undefined;
  // eslint-disable-next-line no-var
  var appVersion: string | undefined;
  // eslint-disable-next-line no-var
  var settings: Settings | undefined;
  // The GitHub web site's base address, e.g. "https://github.com" (no trailing "/").
  // eslint-disable-next-line no-var
  var webUrl: string | undefined;
  // Set in a setup window opened because GitHub refused the stored token: the reason.
  // eslint-disable-next-line no-var
  var signInProblem: string | undefined;
}
