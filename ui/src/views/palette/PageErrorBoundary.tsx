import { AlertIcon } from "@primer/octicons-react";
import { useQueryErrorResetBoundary } from "@tanstack/react-query";
import { Component, useState, type ReactNode } from "react";
import { capitalizeFirst } from "@/lib/text";

interface BoundaryProps {
  children: ReactNode;
  // What the page asks the backend for besides its own parameters (the
  // organization page's search text): a new value tries the page again.
  resetKey?: unknown;
}

class Boundary extends Component<BoundaryProps & { onReset: () => void }, { error: unknown }> {
  state = { error: undefined as unknown };
  static getDerivedStateFromError(error: unknown) {
    return { error: error ?? "unknown error" };
  }
  componentDidUpdate(previous: BoundaryProps) {
    if (this.state.error === undefined || Object.is(previous.resetKey, this.props.resetKey)) return;
    this.props.onReset();
    this.setState({ error: undefined });
  }
  render() {
    if (this.state.error === undefined) return this.props.children;
    const text = typeof this.state.error === "string" ? this.state.error : String((this.state.error as Error)?.message ?? this.state.error);
    return (
      <p data-slot="page-error" role="alert" className="flex items-center justify-center gap-1.5 py-4 text-sm text-alert">
        <AlertIcon size={16} className="shrink-0" />
        {capitalizeFirst(text)}
      </p>
    );
  }
}

// A page whose query failed after its retries shows the failure in place of
// its rows; the search bar and the way back keep working. Shown again later,
// or asked for something else, the page asks the backend once more.
export function PageErrorBoundary({ children, resetKey }: BoundaryProps) {
  const { reset } = useQueryErrorResetBoundary();
  useState(() => reset());
  return (
    <Boundary resetKey={resetKey} onReset={reset}>
      {children}
    </Boundary>
  );
}
