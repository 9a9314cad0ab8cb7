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
  // Why the stored global shortcut is not in effect (another program holds it), when
  // the desktop refused it at start.
  // eslint-disable-next-line no-var
  var shortcutError: string | undefined;
  // The GitHub web site's base address, e.g. "https://github.com" (no trailing "/").
  // eslint-disable-next-line no-var
  var webUrl: string | undefined;
  // False when the build has no OAuth application, so the browser sign-in cannot
  // work; the pages then offer the personal access token alone.
  // eslint-disable-next-line no-var
  var browserSignIn: boolean | undefined;
  // Set in a setup window opened because GitHub refused the stored token: the reason.
  // eslint-disable-next-line no-var
  var signInProblem: string | undefined;
}
