import { createRoot } from "react-dom/client";
import { createQueryClient } from "@/queries/queryClient";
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

createRoot(document.getElementById("root")!).render(<Root client={createQueryClient()} />);
requestAnimationFrame(loadTypeface);
