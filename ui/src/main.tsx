import { createRoot } from "react-dom/client";
import { appQuery } from "@/queries/appQuery";
import { startDroppingResultsOnAccountChange } from "@/queries/dropAccountResults";
import { homepageQuery } from "@/queries/paletteQueries";
import { createPageQueryClient } from "@/queries/queryClient";
import { preloadView } from "@/views/lazyViews";
import { Root } from "./Root";
// The typeface ships inside the page (a free-licence font, bundled at build time):
// a page never asks another host for a stylesheet or a font.
import "@fontsource-variable/figtree";
import "./index.css";

const client = createPageQueryClient();
// Nothing of an account stays in any window once another signs in or it signs out.
startDroppingResultsOnAccountChange(client);
const view = globalThis.currentView;
// The palette's home page is asked for together with the profile, so the
// first view does not wait for one answer after the other.
if (view === "palette") void client.prefetchQuery(homepageQuery());
preloadView(view);

// The root shows nothing until the profile is known; mounting once it is
// there spares React's delayed reveal of a suspended root. A failure is
// left to the root, which tries again and stays empty.
void client.prefetchQuery(appQuery(view)).finally(() => {
  createRoot(document.getElementById("root")!).render(<Root client={client} />);
});
