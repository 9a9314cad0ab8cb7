import { queryOptions } from "@tanstack/react-query";
import { backendApi } from "@/bridge/backendApi";
import type { ViewerProfile } from "@/lib/types";
import { organizationItem, organizationLabel, usePaletteStore } from "@/views/palette/paletteStore";

export interface AppResult {
  userProfile?: ViewerProfile;
}

// The setup window has no profile yet: it starts without asking the backend.
export function appQuery(view: string | undefined) {
  return queryOptions({
    queryKey: ["app"],
    queryFn: async (): Promise<AppResult> => {
      if (view === "setup") return {};
      const userProfile = await backendApi.isAuthenticated();
      if (!userProfile) throw new Error("missing user");
      // Organizations are known to the palette before the first page renders.
      const { setItem } = usePaletteStore.getState();
      for (const organization of userProfile.organizations?.nodes ?? []) {
        if (organization) setItem(organizationLabel(organization), organizationItem(organization));
      }
      return { userProfile };
    },
  });
}
