import { ListEmpty } from "@/components/list/ListEmpty";
import { currentPageOf, usePaletteStore } from "./paletteStore";

// Shown by a page whose entries all fail to match; silent while the text is
// empty, on the code search, and while a page shows its own empty state.
export function NoResults() {
  const show = usePaletteStore(
    (state) => state.filter !== "" && currentPageOf(state).to !== "search" && !state.disableEmptySearchResults,
  );
  if (!show) return null;
  return (
    <ListEmpty>
      <span role="img" aria-label="dunno what you are looking for">
        🤷‍♂️
      </span>
      No results found.
    </ListEmpty>
  );
}
