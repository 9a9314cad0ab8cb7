import { Command } from "cmdk";
import { memo, Suspense, useLayoutEffect, useRef } from "react";
import { ListSkeleton } from "@/components/ListSkeleton";
import { PageChangeReset } from "./PageChangeReset";
import { PageErrorBoundary } from "./PageErrorBoundary";
import { currentPageOf, usePaletteStore } from "./paletteStore";
import { CurrentPage } from "./pages/CurrentPage";

const FOOTER_ROOM = 52;

// Memoized: a new selection re-renders the palette around the list, not the list.
export const PaletteList = memo(function PaletteList() {
  const ref = useRef<HTMLDivElement>(null);
  // Every page shown gets a fresh error boundary.
  const pageKey = usePaletteStore((state) => `${state.pages.length}:${JSON.stringify(currentPageOf(state))}`);

  // The height is fixed once, at the first layout, to what the window leaves.
  useLayoutEffect(() => {
    const list = ref.current;
    if (!list) return;
    list.style.height = `${Math.max(0, window.innerHeight - list.getBoundingClientRect().top - FOOTER_ROOM)}px`;
  }, []);

  return (
    <Command.List ref={ref} label="Results" className="px-2">
      <PageChangeReset listRef={ref} />
      <PageErrorBoundary key={pageKey}>
        <Suspense fallback={<ListSkeleton />}>
          <CurrentPage />
        </Suspense>
      </PageErrorBoundary>
    </Command.List>
  );
});
