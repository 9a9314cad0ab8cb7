import { AlertIcon } from "@primer/octicons-react";
import { useQueryErrorResetBoundary } from "@tanstack/react-query";
import { Component, useState, type ReactNode } from "react";
import { capitalizeFirst } from "@/components/FieldError";

interface BoundaryProps {
  children: ReactNode;
}

class Boundary extends Component<BoundaryProps, { error: unknown }> {
  state = { error: undefined as unknown };
  static getDerivedStateFromError(error: unknown) {
    return { error: error ?? "unknown error" };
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
// the page asks the backend once more.
export function PageErrorBoundary({ children }: BoundaryProps) {
  const { reset } = useQueryErrorResetBoundary();
  useState(() => reset());
  return <Boundary>{children}</Boundary>;
}
