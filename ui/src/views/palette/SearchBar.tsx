import { SearchIcon } from "@primer/octicons-react";
import { useEffect, useRef } from "react";
import { Breadcrumb } from "./Breadcrumb";
import { handleInputKey } from "./inputKeys";
import { usePaletteList } from "./listContext";
import { currentPageOf, usePaletteStore } from "./paletteStore";
import { useSelection } from "./selection";
import { UpdateNotice } from "./UpdateNotice";

export const QUERY_DELAY_MS = 250;

export function SearchBar() {
  const filter = usePaletteStore((state) => state.filter);
  const path = usePaletteStore((state) => state.path);
  const page = usePaletteStore(currentPageOf);
  const selection = useSelection();
  const list = usePaletteList();
  const queryTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useEffect(() => () => clearTimeout(queryTimer.current), []);

  const onValueChange = (text: string) => {
    const store = usePaletteStore.getState();
    store.setFilter(text);
    // On an organization page the backend search follows the text once typing pauses.
    if (currentPageOf(store).to === "org") {
      clearTimeout(queryTimer.current);
      queryTimer.current = setTimeout(() => usePaletteStore.getState().setQuery(text), QUERY_DELAY_MS);
    }
  };

  return (
    <div
      data-slot="search-bar"
      className="group/search mb-2 flex items-center gap-2 border-b border-zinc-900/10 px-3 py-2 dark:border-pink-500/10"
    >
      <SearchIcon size={16} className="shrink-0 text-zinc-500 group-focus-within/search:text-purple-500" />
      {path ? <Breadcrumb path={path} /> : null}
      <input
        data-slot="search-input"
        type="text"
        role="combobox"
        aria-expanded="true"
        aria-autocomplete="list"
        aria-controls={list.listId}
        aria-activedescendant={selection.selectedItemValue ? list.optionId(selection.selectedItemValue) : undefined}
        autoComplete="off"
        autoCorrect="off"
        spellCheck={false}
        autoFocus
        value={filter}
        onChange={(event) => onValueChange(event.target.value)}
        onKeyDown={(event) => handleInputKey(event, selection)}
        placeholder={page.to === "search" ? "Search code" : "Search"}
        aria-label="Search"
        className="h-8 min-w-0 flex-1 bg-transparent text-base caret-purple-500 outline-none placeholder:text-zinc-400 dark:placeholder:text-zinc-500"
      />
      <UpdateNotice />
    </div>
  );
}
