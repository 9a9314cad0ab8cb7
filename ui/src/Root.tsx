import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { Component, Suspense, useEffect, type ReactNode } from "react";
import { appQuery } from "@/queries/appQuery";
import { dropUnusedResults } from "@/queries/dropUnusedResults";
import { DROP_UNUSED_AFTER_MS } from "@/queries/queryClient";
import { startThemeWatcher } from "@/theme/themeWatcher";
import { App } from "./App";
import { StartupProblem } from "./StartupProblem";

// When the profile cannot be loaded after its retries the window says why and keeps
// trying; the failure also goes to the console for whoever looks.
// Anything else that breaks the page leaves the window empty, as before.
class StartupBoundary extends Component<
  { client: QueryClient; children: ReactNode },
  { failure: { error: unknown } | null }
> {
  state: { failure: { error: unknown } | null } = { failure: null };
  static getDerivedStateFromError(error: unknown) {
    return { failure: { error } };
  }
  componentDidCatch(error: unknown) {
    console.error("Revlane page failed to start:", error);
  }
  // Decided when the failure is first drawn: the retries change the query's state.
  private fromProfile: boolean | undefined;
  private readonly recovered = () => {
    this.fromProfile = undefined;
    this.setState({ failure: null });
  };
  render() {
    const { failure } = this.state;
    if (!failure) return this.props.children;
    this.fromProfile ??=
      this.props.client.getQueryState(appQuery(globalThis.currentView).queryKey)?.status === "error";
    if (!this.fromProfile) return null;
    return <StartupProblem error={failure.error} onRecovered={this.recovered} />;
  }
}

export function Root({ client }: { client: QueryClient }) {
  // The page is dark until the backend announces a theme.
  useEffect(() => startThemeWatcher("dark"), []);
  useEffect(() => dropUnusedResults(client, DROP_UNUSED_AFTER_MS), [client]);
  return (
    <QueryClientProvider client={client}>
      <StartupBoundary client={client}>
        <Suspense fallback={null}>
          <App />
        </Suspense>
      </StartupBoundary>
    </QueryClientProvider>
  );
}
