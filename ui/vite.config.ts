import { existsSync, readFileSync } from "node:fs";
import { basename } from "node:path";

import react from "@vitejs/plugin-react";
import type { Plugin, ProxyOptions } from "vite";
import { defineConfig } from "vitest/config";

// Development server (port 1420). Started with VANTORA_BRIDGE_URL set to the line that
// `vantora-desktop --serve` prints, it forwards the bridge paths to that back end (adding the
// token) and loads the bridge object like the embedded page does; without it the page shows the
// desktop-only notice, as any page without the bridge does.
function bridgeForDevelopment(): { plugin: Plugin | null; proxy: Record<string, ProxyOptions> } {
  const launch = process.env.VANTORA_BRIDGE_URL;
  if (!launch) return { plugin: null, proxy: {} };
  const url = new URL(launch);
  const token = url.searchParams.get("token") ?? "";
  const target: ProxyOptions = { target: url.origin, changeOrigin: true, headers: { "X-Vantora-Token": token } };
  const plugin: Plugin = {
    name: "vantora-dev-bridge",
    apply: "serve",
    transformIndexHtml: () => [{ tag: "script", attrs: { src: "/__vantora/bridge.js" }, injectTo: "head-prepend" }],
  };
  return { plugin, proxy: { "/ipc": target, "/events": target, "/asset": target, "/__vantora": target } };
}

// The Debian font files of the caption look-alikes (src/lib/captionFonts.ts), served as /fonts/<name>
// by the development server and copied into dist/fonts/ by the build. Missing files are left out,
// so the page falls back to the system's fonts of the same names.
const CAPTION_FONT_FILES = [
  "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
  "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
  "/usr/share/fonts/opentype/bebas-neue/BebasNeue-Regular.otf",
  "/usr/share/fonts/opentype/bebas-neue/BebasNeue-Bold.otf",
  "/usr/share/fonts/truetype/noto/NotoNastaliqUrdu-Regular.ttf",
  "/usr/share/fonts/truetype/noto/NotoNastaliqUrdu-Bold.ttf",
  "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf",
  "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Bold.ttf",
];

function captionFonts(): Plugin {
  const present = CAPTION_FONT_FILES.filter((file) => existsSync(file));
  const byName = new Map(present.map((file) => [basename(file), file]));
  return {
    name: "vantora-caption-fonts",
    configureServer(server) {
      server.middlewares.use("/fonts", (req, res, next) => {
        const file = byName.get(basename(req.url ?? ""));
        if (!file) return next();
        res.setHeader("Content-Type", file.endsWith(".otf") ? "font/otf" : "font/ttf");
        res.end(readFileSync(file));
      });
    },
    generateBundle() {
      for (const file of present) this.emitFile({ type: "asset", fileName: `fonts/${basename(file)}`, source: readFileSync(file) });
    },
  };
}

const dev = bridgeForDevelopment();

export default defineConfig({
  plugins: dev.plugin ? [react(), captionFonts(), dev.plugin] : [react(), captionFonts()],
  server: { host: "127.0.0.1", port: 1420, strictPort: true, proxy: dev.proxy },
  build: { outDir: "dist", emptyOutDir: true },
  test: { include: ["src/**/*.test.{ts,tsx}"], environment: "node" },
});
