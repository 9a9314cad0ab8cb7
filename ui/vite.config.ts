import { resolve } from "node:path";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

// Two builds of one page:
// - `vite build` makes dist/, the set the program ships: index.html and what it loads.
// - `vite build --mode harness` makes dist-dev/ for the end-to-end and benchmark
//   runners: the same entry page plus harness.html, whose fake backend, invented
//   data and gallery never reach dist/.
// Assets use absolute "/" paths: the app serves this page from
// revlane-app://app/<any path>, and every path answers with index.html.
const DEV_PAGES_MODE = "harness";

export default defineConfig(({ mode }) => {
  const devPages = mode === DEV_PAGES_MODE;
  return {
    base: "/",
    plugins: [react(), tailwindcss()],
    resolve: {
      alias: {
        "@": resolve(import.meta.dirname, "src"),
        // The command list's scorer on its own: the package's entry would bring
        // its components and their dialog library, which the page never renders.
        "cmdk/command-score": resolve(import.meta.dirname, "node_modules/cmdk/dist/command-score.mjs"),
      },
    },
    build: {
      outDir: devPages ? "dist-dev" : "dist",
      emptyOutDir: true,
      rollupOptions: {
        input: {
          index: resolve(import.meta.dirname, "index.html"),
          ...(devPages ? { harness: resolve(import.meta.dirname, "harness.html") } : {}),
        },
      },
    },
    test: {
      environment: "jsdom",
      globals: true,
      setupFiles: ["./src/test/setup.ts"],
      include: ["src/**/*.test.{ts,tsx}"],
      css: false,
      // A bound for loaded machines, not a target: tests wait for conditions.
      testTimeout: 30_000,
    },
  };
});
