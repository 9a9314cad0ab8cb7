import { queryOptions } from "@tanstack/react-query";
import { backendApi } from "@/bridge/backendApi";

export function autoStartQuery() {
  return queryOptions({
    queryKey: ["settings"],
    queryFn: async () => ({ autoStartEnabled: await backendApi.isAutoStartEnabled() }),
  });
}

// The token is read fresh each time the Security tab shows it.
export function tokenQuery() {
  return queryOptions({
    queryKey: ["get_token"],
    queryFn: () => backendApi.getToken(),
    staleTime: 0,
  });
}

// Asked again after a set-up, and each time the General tab shows.
export function desktopShortcutQuery() {
  return queryOptions({
    queryKey: ["get_desktop_shortcut"],
    queryFn: () => backendApi.getDesktopShortcut(),
    staleTime: 0,
  });
}
