import { useLayoutEffect, useRef, type RefObject } from "react";
import { currentPageOf, usePaletteStore } from "./paletteStore";

// When another page comes up, the old selection goes with the old rows and
// the list starts at its top. Rendered before the page, so that its effect
// runs before the page selects its own first entry.
export function PageChangeReset({ listRef }: { listRef: RefObject<HTMLDivElement | null> }) {
  const page = usePaletteStore(currentPageOf);
  const shown = useRef(page);
  useLayoutEffect(() => {
    if (shown.current === page) return;
    shown.current = page;
    usePaletteStore.getState().setSelectedValue("");
    listRef.current?.scrollTo({ top: 0 });
  }, [page, listRef]);
  return null;
}
