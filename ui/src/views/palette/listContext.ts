import { createContext, useContext, useId, useMemo, useRef, type RefObject } from "react";
import type { Move } from "./listRows";

// What the search input, the list box and the shown page share: the list
// box's id and element, the id of each entry's option, and the keys of the
// page whose entries are shown.
export interface PaletteListHandle {
  listId: string;
  optionId(value: string): string;
  element: RefObject<HTMLDivElement | null>;
  // Set by the shown page's entries while they are shown.
  keys: RefObject<((action: Move | "open") => void) | null>;
}

const PaletteListContext = createContext<PaletteListHandle | null>(null);

export const PaletteListProvider = PaletteListContext.Provider;

export function useNewPaletteList(): PaletteListHandle {
  const listId = useId();
  const element = useRef<HTMLDivElement>(null);
  const keys = useRef<((action: Move | "open") => void) | null>(null);
  return useMemo(
    () => ({ listId, optionId: (value: string) => `${listId}-option-${encodeURIComponent(value)}`, element, keys }),
    [listId],
  );
}

export function usePaletteList(): PaletteListHandle {
  const list = useContext(PaletteListContext);
  if (!list) throw new Error("usePaletteList needs the palette");
  return list;
}
