// `--browser`: the program opens its page in a browser of its own choosing and lives as long as that
// browser. A stand-in named microsoft-edge, first on the search path, records how it was started
// and exits when told to; the program then stops the usual way, with status 0.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { startDesktop, tempDir } from "../lib/app.mjs";

describe("browser window (--browser)", () => {
  let work;
  let bin;

  before(() => {
    work = tempDir("browser-window");
    bin = join(work, "bin");
    mkdirSync(bin);
    // Writes its arguments one per line, then waits for the quit file (or ends after two minutes).
    const standIn = join(bin, "microsoft-edge");
    writeFileSync(
      standIn,
      `#!/bin/sh\nprintf '%s\\n' "$@" > "${join(work, "args.txt")}"\nfor _ in $(seq 1200); do [ -e "${join(work, "quit")}" ] && exit 0; sleep 0.1; done\n`,
    );
    chmodSync(standIn, 0o755);
  });

  test("starts the stand-in in app mode with its own profile, and ends with status 0 within 5 s of it", async () => {
    const app = await startDesktop({
      args: ["--browser", "--port", "0"],
      env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined, PATH: `${bin}:${process.env.PATH}` },
    });
    try {
      const argsFile = join(work, "args.txt");
      const deadline = Date.now() + 30_000;
      while (!existsSync(argsFile) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
      const args = readFileSync(argsFile, "utf8").trim().split("\n");
      assert.equal(args[0], `--app=${app.url}`);
      assert.match(app.url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32,}$/);
      const profile = join(app.home, ".local/share/Vantora/BrowserWindow");
      assert.ok(args.includes(`--user-data-dir=${profile}`), args.join(" "));
      assert.ok(existsSync(profile), "the profile folder is made");
      assert.ok(args.includes("--no-first-run") && args.includes("--no-default-browser-check"), args.join(" "));

      // The page it shows works: the bridge answers with the token it was given.
      const shell = await app.call("app_get_shell");
      assert.deepEqual(shell.body, { kind: "browser" });

      writeFileSync(join(work, "quit"), "");
      const closed = Date.now();
      const result = await Promise.race([app.exited, new Promise((r) => setTimeout(() => r("still running"), 5_000))]);
      assert.deepEqual(result, { code: 0, signal: null }, app.stderr());
      assert.ok(Date.now() - closed < 5_000);
    } finally {
      await app.stop();
    }
  });

  after(() => rmSync(work, { recursive: true, force: true }));
});
