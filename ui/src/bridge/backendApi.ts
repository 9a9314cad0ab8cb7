import type {
  ApiResponse,
  AuthMessage,
  DesktopShortcut,
  FindRepositoriesData,
  FindRepositoriesRequest,
  FindWorkflowsRequest,
  HomepageData,
  NewFeedback,
  PullRequestFilter,
  RestResponse,
  SearchPullRequestData,
  SettingChanged,
  Settings,
  Theme,
  TokenInfo,
  UpdateInstalled,
  ViewerProfile,
  Workflows,
} from "@/lib/types";

// Every call goes through the shell's bridge; a rejected call carries the
// backend's error value unchanged (usually its text).
function invoke<T>(name: string, args: object = {}): Promise<T> {
  return window.revlane.invoke(name, args) as Promise<T>;
}

export interface BridgeEvent<P> {
  event: string;
  payload: P;
}

type Unlisten = () => void;

function subscribe<P>(event: string, handler: (event: BridgeEvent<P>) => void): Promise<Unlisten> {
  return window.revlane
    .listen(event, (payload) => handler({ event, payload: payload as P }))
    .then((unlisten) => () => {
      try {
        // A failure while ending a subscription does not concern the page.
        void Promise.resolve(unlisten()).catch(() => {});
      } catch {
        /* ignored */
      }
    });
}

export const backendApi = {
  authenticate: (token: string) => invoke<ViewerProfile>("authenticate", { token }),
  isAuthenticated: () => invoke<ViewerProfile | null>("is_authenticated"),
  homepage: () => invoke<ApiResponse<HomepageData>>("homepage"),
  findPullRequests: (filter: PullRequestFilter) =>
    invoke<ApiResponse<SearchPullRequestData>>("find_pull_requests", { filter }),
  findRepositories: (params: FindRepositoriesRequest) =>
    invoke<ApiResponse<FindRepositoriesData>>("find_repositories", { params }),
  isAutoStartEnabled: () => invoke<boolean>("is_autostart_enabled"),
  enableAutoStart: () => invoke<void>("enable_autostart"),
  disableAutoStart: () => invoke<void>("disable_autostart"),
  showCurrentWindow: () => invoke<void>("show_window"),
  startAuthFlow: () => invoke<void>("start_oauth_flow"),
  findWorkflows: (params: FindWorkflowsRequest) =>
    invoke<RestResponse<Workflows>>("find_workflows", { params }),
  extractWorkflowVariables: (params: unknown) => invoke<unknown>("extract_workflow_variables", { params }),
  runWorkflow: (params: unknown) => invoke<unknown>("run_workflow", { params }),
  updateSetting: (params: SettingChanged) => invoke<unknown>("update_setting", { params }),
  getSettings: () => invoke<Settings>("get_settings"),
  monitorPullRequests: () => invoke<void>("monitor_review_requested"),
  stopMonitoring: () => invoke<void>("stop_monitoring"),
  replaceGlobalShortcut: (params: string) => invoke<void>("replace_global_shortcut", { params }),
  getDesktopShortcut: () => invoke<DesktopShortcut>("get_desktop_shortcut"),
  setUpDesktopShortcut: () => invoke<void>("set_up_desktop_shortcut"),
  getToken: () => invoke<TokenInfo>("get_token"),
  restartApp: () => invoke<void>("restart_app"),
  deleteToken: () => invoke<void>("delete_token"),
  notificationAskPermission: () => invoke<void>("notification_ask_permissions"),
  submitFeedback: (data: NewFeedback) => invoke<void>("submit_feedback", { data }),

  onAuthMessage: (handler: (event: BridgeEvent<{ authMessage: AuthMessage }>) => void) =>
    subscribe("AuthMessage", handler),
  onAppUpdated: (handler: (event: BridgeEvent<{ updateInstalled: UpdateInstalled } | null | undefined>) => void) =>
    subscribe("UpdateInstalled", handler),
  onThemeChanged: (handler: (event: BridgeEvent<{ themeChanged: Theme | (string & {}) }>) => void) =>
    subscribe("ThemeChanged", handler),

  // Window-shell operations.
  openUrl: (url: string) => window.revlane.openUrl(url),
  hideWindow: () => window.revlane.hideWindow(),
};

export type BackendApi = typeof backendApi;
