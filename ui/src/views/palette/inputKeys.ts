import type { KeyboardEvent } from "react";
import { backendApi } from "@/bridge/backendApi";
import { usePaletteStore } from "./paletteStore";
import type { Selection } from "./selection";

// On Linux the Command key is Super, which desktops reserve for many
// combinations; Control works wherever Command does.
export function commandKey(event: { metaKey: boolean; ctrlKey: boolean }) {
  return event.metaKey || event.ctrlKey;
}

function isComposing(event: KeyboardEvent<HTMLInputElement>) {
  return event.nativeEvent.isComposing || event.keyCode === 229;
}

// Re-sends a key to the command list, which knows how to handle it.
function forwardKey(event: KeyboardEvent<HTMLInputElement>, key: string) {
  event.preventDefault();
  event.currentTarget.dispatchEvent(new window.KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
}

// Keys of the search input, handled before the command list sees them.
// A handled key is marked default-prevented, which the list respects.
export function handleInputKey(event: KeyboardEvent<HTMLInputElement>, selection: Selection) {
  const store = usePaletteStore.getState();
  // While the help dialog is open, its own keys apply.
  if (isComposing(event) || store.displayHelp) return;
  const { filter } = store;
  const key = event.key;

  if (commandKey(event) && key === "/") {
    event.preventDefault();
    store.toggleHelp(true);
    return;
  }

  if ((key === "Backspace" || key === "Escape") && store.canGoBack() && filter === "") {
    event.preventDefault();
    store.goBack();
    return;
  }

  if (key === "Escape") {
    event.preventDefault();
    if (filter !== "") store.clearFilter();
    else backendApi.hideWindow().catch(() => {});
    return;
  }

  if (key === "Tab") {
    event.preventDefault();
    const item = selection.selectedItem;
    if (item?.kind === "repo") {
      store.goTo({ to: "repository", params: { id: item.data.id } }, `${item.data.owner.login}/${item.data.name}`);
    } else if (item?.kind === "org") {
      store.goTo({ to: "org", params: { name: item.data.login } }, item.data.login);
    }
    return;
  }

  if (commandKey(event) && key.toLowerCase() === "f") {
    const { selectedItem, parentItem } = selection;
    if (!selectedItem?.supportGithubSearch && !parentItem?.supportGithubSearch) return;
    event.preventDefault();
    store.clearFilter();
    const item = selectedItem ?? parentItem;
    if (item?.owner) {
      store.goTo({
        to: "search",
        params: { owner: item.owner, ...(item.kind === "repo" ? { repo: item.data.name } : {}) },
      });
    }
    return;
  }

  // Super with the arrows is taken by most Linux desktops: Control with the
  // arrows selects the first or last item as well.
  if (event.ctrlKey && !event.metaKey && key === "ArrowDown") return forwardKey(event, "End");
  if (event.ctrlKey && !event.metaKey && key === "ArrowUp") return forwardKey(event, "Home");
}
