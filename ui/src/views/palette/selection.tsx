import { createContext, useContext, type ReactNode } from "react";
import { currentPageOf, usePaletteStore, type PaletteItem } from "./paletteStore";

export interface Selection {
  selectedItemValue: string;
  selectedItem: PaletteItem | undefined;
  parentItem: PaletteItem | undefined;
  isPage: boolean;
}

const SelectionContext = createContext<Selection | null>(null);

export function useDerivedSelection(): Selection {
  const selectedItemValue = usePaletteStore((state) => state.selectedValue);
  const page = usePaletteStore(currentPageOf);
  const getItem = usePaletteStore((state) => state.getItem);
  return {
    selectedItemValue,
    selectedItem: selectedItemValue ? getItem(selectedItemValue) : undefined,
    parentItem: page.to === "repository" ? getItem(page.params.id) : undefined,
    isPage: selectedItemValue.startsWith("page"),
  };
}

export function SelectionProvider({ value, children }: { value: Selection; children: ReactNode }) {
  return <SelectionContext.Provider value={value}>{children}</SelectionContext.Provider>;
}

export function useSelection(): Selection {
  const selection = useContext(SelectionContext);
  if (!selection) throw new Error("useSelection needs the palette");
  return selection;
}
