import { createRoot } from "react-dom/client";
import { appQuery } from "@/queries/appQuery";
import { homepageQuery } from "@/queries/paletteQueries";
import { createQueryClient } from "@/queries/queryClient";
import { preloadView } from "@/views/lazyViews";
import { Root } from "./Root";
import "./index.css";

// Satoshi comes from a web-font service. The stylesheet is added after the
// first render so that nothing waits for it; without the network the page
// stays in the system sans-serif.
const FONT_STYLESHEET = "https://api.fontshare.com/v2/css?f[]=satoshi@400,500,700,900&display=swap";

function loadTypeface() {
  const link = document.createElement("link");
  link.rel = "stylesheet";
  link.href = FONT_STYLESHEET;
  document.head.append(link);
}

const client = createQueryClient();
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
  requestAnimationFrame(loadTypeface);
});
