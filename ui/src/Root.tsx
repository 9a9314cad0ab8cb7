import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { Component, Suspense, useEffect, type ReactNode } from "react";
import { MotionProvider } from "@/components/MotionProvider";
import { TooltipProvider } from "@/components/TooltipProvider";
import { dropUnusedResults } from "@/queries/dropUnusedResults";
import { DROP_UNUSED_AFTER_MS } from "@/queries/queryClient";
import { startThemeWatcher } from "@/theme/themeWatcher";
import { App } from "./App";

// When the profile cannot be loaded after its retries the window stays empty;
// the failure goes to the console for whoever looks.
class SilentBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  componentDidCatch(error: unknown) {
    console.error("Revlane page failed to start:", error);
  }
  render() {
    return this.state.failed ? null : this.props.children;
  }
}

export function Root({ client }: { client: QueryClient }) {
  // The page is dark until the backend announces a theme.
  useEffect(() => startThemeWatcher("dark"), []);
  useEffect(() => dropUnusedResults(client, DROP_UNUSED_AFTER_MS), [client]);
  return (
    <QueryClientProvider client={client}>
      <SilentBoundary>
        <Suspense fallback={null}>
          <MotionProvider>
            <TooltipProvider>
              <App />
            </TooltipProvider>
          </MotionProvider>
        </Suspense>
      </SilentBoundary>
    </QueryClientProvider>
  );
}
