import { memo, Suspense, useLayoutEffect } from "react";
import { ListSkeleton } from "@/components/ListSkeleton";
import { PageChangeReset } from "./PageChangeReset";
import { PageErrorBoundary } from "./PageErrorBoundary";
import { usePaletteList } from "./listContext";
import { currentPageOf, usePaletteStore } from "./paletteStore";
import { CurrentPage } from "./pages/CurrentPage";

const FOOTER_ROOM = 52;

// Memoized: a new selection re-renders the palette around the list, not the list.
export const PaletteList = memo(function PaletteList() {
  const { listId, element: ref } = usePaletteList();
  // Every page shown gets a fresh error boundary.
  const pageKey = usePaletteStore((state) => `${state.pages.length}:${JSON.stringify(currentPageOf(state))}`);
  // The organization page searches for the typed text: a failed search gives way to the next.
  const query = usePaletteStore((state) => state.query);

  // The height is fixed once, at the first layout, to what the window leaves. The
  // palette window is created hidden and a hidden window has no size yet: then the
  // height is fixed when the window first gets one.
  useLayoutEffect(() => {
    const list = ref.current;
    if (!list) return;
    const fix = () => {
      list.style.height = `${Math.max(0, window.innerHeight - list.getBoundingClientRect().top - FOOTER_ROOM)}px`;
    };
    if (window.innerHeight > 0) {
      fix();
      return;
    }
    const onResize = () => {
      if (window.innerHeight <= 0) return;
      window.removeEventListener("resize", onResize);
      fix();
    };
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, [ref]);

  // Until its height is fixed the list is no taller than the window, so that a
  // page loaded in a hidden window lays out no more rows than a shown one.
  return (
    <div
      ref={ref}
      id={listId}
      role="listbox"
      aria-label="Results"
      tabIndex={-1}
      data-slot="palette-list"
      className="max-h-screen px-2"
    >
      <PageChangeReset listRef={ref} />
      <PageErrorBoundary key={pageKey} resetKey={query}>
        <Suspense fallback={<ListSkeleton />}>
          <CurrentPage />
        </Suspense>
      </PageErrorBoundary>
    </div>
  );
});
