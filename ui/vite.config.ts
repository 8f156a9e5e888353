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

const dev = bridgeForDevelopment();

export default defineConfig({
  plugins: dev.plugin ? [react(), dev.plugin] : [react()],
  server: { host: "127.0.0.1", port: 1420, strictPort: true, proxy: dev.proxy },
  build: { outDir: "dist", emptyOutDir: true },
  test: { include: ["src/**/*.test.{ts,tsx}"], environment: "node" },
});
