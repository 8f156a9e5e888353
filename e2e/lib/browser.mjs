// Debian's chromium, driven by playwright-core (no downloaded browsers).
import { rmSync } from "node:fs";

import { chromium } from "playwright-core";

import { tempDir } from "./app.mjs";

export const chromiumPath = process.env.VANTORA_CHROMIUM ?? "/usr/bin/chromium";

const flags = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** A fresh browser profile (own cookies) with one page; close() removes the profile. */
export async function openBrowser() {
  const profile = tempDir("chromium");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: flags,
    viewport: { width: 1280, height: 800 },
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    context,
    page,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
