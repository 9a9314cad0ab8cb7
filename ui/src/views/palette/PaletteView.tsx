import { useQueryClient } from "@tanstack/react-query";
import { lazy, Suspense, useEffect, useState, type KeyboardEvent, type MouseEvent } from "react";
import { backendApi } from "@/bridge/backendApi";
import type { PullRequestFilter } from "@/lib/types";
import { pullRequestsQuery } from "@/queries/paletteQueries";
import { PaletteListProvider, useNewPaletteList, type PaletteListHandle } from "./listContext";
import { moveOfKey } from "./listRows";
import { PaletteFooter } from "./PaletteFooter";
import { PaletteList } from "./PaletteList";
import { currentPageOf, usePaletteStore } from "./paletteStore";
import { SearchBar } from "./SearchBar";
import { SelectionProvider, useDerivedSelection } from "./selection";

// The help dialog (and the dialog library) loads the first time it is asked for.
const HelpDialog = lazy(() => import("./HelpDialog").then((module) => ({ default: module.HelpDialog })));

export const MONITOR_DELAY_MS = 20_000;
const FILTERS: PullRequestFilter[] = ["reviewRequested", "mentionned"];

// A click anywhere in the palette leaves the keyboard in the search input. On
// its own a mouse press would focus the command list (or nothing), and from
// then on typing, Escape, Backspace and the shortcuts would go nowhere. The
// dialog, drawn elsewhere in the document, keeps its own focus.
function keepKeyboardInInput(event: MouseEvent<HTMLElement>) {
  const target = event.target as Element;
  if (!event.currentTarget.contains(target) || target.closest("input, textarea")) return;
  event.preventDefault();
  const input = event.currentTarget.querySelector<HTMLInputElement>('[data-slot="search-input"]');
  if (input && document.activeElement !== input) input.focus();
}

// The list's keys, after the search input's own (which mark what they handle
// as default-prevented): the arrows and Home/End move the selection, Enter
// opens the selected entry. They are taken even while no entries are shown.
function handleListKey(event: KeyboardEvent<HTMLDivElement>, list: PaletteListHandle) {
  if (event.defaultPrevented || event.nativeEvent.isComposing || event.keyCode === 229) return;
  const move = moveOfKey(event);
  if (move === null && event.key !== "Enter") return;
  event.preventDefault();
  list.keys.current?.(move ?? "open");
}

export function PaletteView() {
  const queryClient = useQueryClient();
  const displayHelp = usePaletteStore((state) => state.displayHelp);
  const toggleHelp = usePaletteStore((state) => state.toggleHelp);
  const filtering = usePaletteStore((state) => currentPageOf(state).to !== "search");
  const selection = useDerivedSelection();
  const list = useNewPaletteList();
  // Once opened, the dialog stays mounted so that it can animate out.
  const [helpAsked, setHelpAsked] = useState(false);
  if (displayHelp && !helpAsked) setHelpAsked(true);

  // Both pull-request pages open without waiting.
  useEffect(() => {
    for (const filter of FILTERS) {
      const options = pullRequestsQuery(filter);
      if (queryClient.getQueryData(options.queryKey) === undefined) void queryClient.prefetchQuery(options);
    }
  });

  // The review-request monitor starts a little after the palette is first shown.
  useEffect(() => {
    const timer = setTimeout(() => backendApi.monitorPullRequests().catch(() => {}), MONITOR_DELAY_MS);
    return () => {
      clearTimeout(timer);
      backendApi.stopMonitoring().catch(() => {});
    };
  }, []);

  return (
    <SelectionProvider value={selection}>
      <PaletteListProvider value={list}>
      <div
        data-slot="palette-view"
        onMouseDown={keepKeyboardInInput}
        className="flex h-full flex-col bg-linear-to-tl from-pink-500/10 to-purple-500/10"
      >
        <div
          data-slot="palette-command"
          tabIndex={-1}
          onKeyDown={(event) => handleListKey(event, list)}
          data-filtering={filtering}
          className="flex min-h-0 flex-1 flex-col outline-none"
        >
          <SearchBar />
          <PaletteList />
          <PaletteFooter />
        </div>
        {helpAsked ? (
          <Suspense fallback={null}>
            <HelpDialog open={displayHelp} onOpenChange={toggleHelp} />
          </Suspense>
        ) : null}
      </div>
      </PaletteListProvider>
    </SelectionProvider>
  );
}
