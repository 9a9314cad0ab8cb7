import { createContext, useContext, useState, type ReactNode } from "react";
import { createStore, useStore, type StoreApi } from "zustand";
import { backendApi } from "@/bridge/backendApi";
import type { Settings, ViewerProfile } from "@/lib/types";

export interface PageState {
  userProfile: ViewerProfile;
  settings: Settings;
  setGlobalShortcut(shortcut: string): void;
}

const PageStateContext = createContext<StoreApi<PageState> | null>(null);

export const DEFAULT_SETTINGS: Settings = {
  theme: "system",
  globalShortcut: "cmd+G",
  autoUpdate: true,
  displayRateLimit: false,
  monitorPullRequests: true,
  monitorInterval: 20,
};

function createPageState(userProfile: ViewerProfile, settings: Settings) {
  return createStore<PageState>()((set) => ({
    userProfile,
    settings,
    setGlobalShortcut: (globalShortcut) =>
      set((state) => ({ settings: { ...state.settings, globalShortcut } })),
  }));
}

export function PageStateProvider({
  userProfile,
  settings,
  children,
}: {
  userProfile: ViewerProfile;
  settings: Settings | undefined;
  children: ReactNode;
}) {
  // Created once, when the view first renders, and never replaced.
  const [store] = useState(() => createPageState(userProfile, settings ?? DEFAULT_SETTINGS));
  backendApi.notificationAskPermission().catch(() => {});
  return <PageStateContext.Provider value={store}>{children}</PageStateContext.Provider>;
}

export function usePageState<T>(select: (state: PageState) => T): T {
  const store = useContext(PageStateContext);
  if (!store) throw new Error("usePageState needs a PageStateProvider");
  return useStore(store, select);
}
