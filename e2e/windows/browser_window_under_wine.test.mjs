// vantora-desktop.exe without --serve under wine: its window is the browser registered as Edge,
// here a stand-in (tests/windows/browser_stand_in.cpp) that records its arguments and exits when
// told. Run by scripts/test_windows.sh, which sets VANTORA_WINDOWS_EXE, VANTORA_BROWSER_STAND_IN
// and WINEPREFIX.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { startDesktop, tempDir } from "../lib/app.mjs";

const exe = process.env.VANTORA_WINDOWS_EXE;
const standIn = process.env.VANTORA_BROWSER_STAND_IN;
const edgeKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
const wineEnv = { WINEDEBUG: "-all", WINEDLLOVERRIDES: "mscoree,mshtml=" };

/** A Linux path as wine's Windows programs see it (drive Z: is the root). */
const windowsPath = (path) => `Z:${path.replaceAll("/", "\\")}`;

function reg(...args) {
  execFileSync("wine", ["reg", ...args], { env: { ...process.env, ...wineEnv }, stdio: "ignore" });
}

describe("vantora-desktop.exe as a browser window under wine", () => {
  let work;

  before(() => {
    assert.ok(exe && existsSync(exe), `VANTORA_WINDOWS_EXE (${exe}) must name the built program`);
    assert.ok(standIn && existsSync(standIn), `VANTORA_BROWSER_STAND_IN (${standIn}) must name the stand-in`);
    work = tempDir("wine-browser");
    reg("add", edgeKey, "/ve", "/d", windowsPath(standIn), "/f");
  });

  after(() => {
    try {
      reg("delete", edgeKey, "/f");
    } catch {
      // Nothing registered: nothing to undo.
    }
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test("starts the registered Edge in app mode with its own profile and exits 0 within 5 s of it", async () => {
    const argsFile = join(work, "args.txt");
    const quitFile = join(work, "quit");
    const app = await startDesktop({
      bin: "/usr/bin/wine",
      args: [exe, "--port", "0"],
      env: {
        DISPLAY: undefined,
        WAYLAND_DISPLAY: undefined,
        ...wineEnv,
        VANTORA_STAND_IN_ARGS: windowsPath(argsFile),
        VANTORA_STAND_IN_QUIT: windowsPath(quitFile),
      },
    });
    try {
      assert.match(app.url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32,}$/);
      const deadline = Date.now() + 60_000;
      while (!existsSync(argsFile) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
      const args = readFileSync(argsFile, "utf8").trim().split("\n");
      assert.equal(args[0], `--app=${app.url}`);
      const profile = args.find((a) => a.startsWith("--user-data-dir="));
      assert.match(profile ?? "", /^--user-data-dir=[A-Za-z]:\\.*\\AppData\\Local\\Vantora\\BrowserWindow$/i, args.join(" "));
      assert.ok(args.includes("--no-first-run"), args.join(" "));

      writeFileSync(quitFile, "");
      const closed = Date.now();
      const result = await Promise.race([app.exited, new Promise((r) => setTimeout(() => r("still running after 5 s"), 5_000))]);
      assert.deepEqual(result, { code: 0, signal: null }, app.stderr());
      assert.ok(Date.now() - closed < 5_000);
    } finally {
      await app.stop();
    }
  });
});
