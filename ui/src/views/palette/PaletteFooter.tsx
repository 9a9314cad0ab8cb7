import { ShortcutHint } from "@/components/ShortcutHint";
import { inPageCommandKey } from "@/lib/keys";
import { currentPageOf, usePaletteStore } from "./paletteStore";
import { useSelection } from "./selection";

export function PaletteFooter() {
  const page = usePaletteStore(currentPageOf);
  const { selectedItem, parentItem, isPage } = useSelection();

  return (
    <footer
      data-slot="palette-footer"
      className="mt-1 flex h-12 shrink-0 items-center justify-end gap-2 border-t border-zinc-900/10 p-2 text-xs text-zinc-600 dark:border-pink-500/10 dark:text-zinc-400"
    >
      {page.to === "search" ? (
        <>
          <ShortcutHint label="Go back" keys={["esc"]} />
          <ShortcutHint label="Search" keys={["↵"]} className="ml-auto" />
        </>
      ) : (
        <>
          <ShortcutHint label="Help" keys={[inPageCommandKey(), "/"]} className="mr-auto" />
          {selectedItem?.supportGithubSearch || parentItem?.supportGithubSearch ? (
            <>
              <ShortcutHint label="Code Search" keys={[inPageCommandKey(), "f"]} />
              <ShortcutHint.Separator />
            </>
          ) : null}
          {selectedItem?.kind === "org" || selectedItem?.kind === "repo" ? (
            <>
              <ShortcutHint label="View" keys={["tab"]} />
              <ShortcutHint.Separator />
            </>
          ) : null}
          <ShortcutHint label={isPage ? "View" : "Open"} keys={["↵"]} />
        </>
      )}
    </footer>
  );
}
