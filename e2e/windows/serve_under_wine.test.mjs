// vantora-desktop.exe (the Windows build) in serve mode under wine, driven by Debian's chromium:
// the bridge's security rules, the project commands against the wine prefix's own folders, and
// the interface's frame. Run by scripts/test_windows.sh, which sets:
//   VANTORA_WINDOWS_EXE   the program
//   WINEPREFIX            a prepared prefix (wineboot done), whose Documents the projects go to;
//                         its workspace starts empty
import assert from "node:assert/strict";
import { existsSync, readdirSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { startDesktop } from "../lib/app.mjs";
import { openBrowser } from "../lib/browser.mjs";

const exe = process.env.VANTORA_WINDOWS_EXE;
const prefix = process.env.WINEPREFIX;

/** The prefix's Documents folder as Linux sees it (wine may link it to the home's Documents). */
function documentsOf(home) {
  const users = join(prefix, "drive_c/users");
  for (const user of readdirSync(users)) {
    const docs = join(users, user, "Documents");
    if (user !== "Public" && existsSync(docs)) return realpathSync(docs);
  }
  return join(home, "Documents");
}

describe("vantora-desktop.exe under wine", () => {
  let app;
  let browser;

  before(async () => {
    assert.ok(exe && existsSync(exe), `VANTORA_WINDOWS_EXE (${exe}) must name the built program`);
    assert.ok(prefix, "WINEPREFIX must be set");
    app = await startDesktop({
      bin: "/usr/bin/wine",
      args: [exe, "--serve", "--port", "0"],
      env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined, WINEDEBUG: "-all", WINEDLLOVERRIDES: "mscoree,mshtml=" },
    });
    browser = await openBrowser();
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  test("prints one loopback URL with a long random token", () => {
    assert.match(app.url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32,}$/);
  });

  test("token and Host rules", async () => {
    const list = (headers) => fetch(`${app.origin}/ipc/projects_list`, { method: "POST", headers, body: "{}" });
    assert.equal((await list({})).status, 401);
    assert.equal((await list({ "X-Vantora-Token": "0".repeat(app.token.length) })).status, 401);
    assert.equal((await list({ "X-Vantora-Token": app.token })).status, 200);
    const page = await fetch(`${app.origin}/`);
    assert.equal(page.status, 401);
    assert.match(await page.text(), /Vantora is a desktop app/);
    // Node's fetch keeps its own Host; a raw request sends another one.
    const { request } = await import("node:http");
    const status = await new Promise((resolve, reject) => {
      const port = new URL(app.origin).port;
      const req = request({ host: "127.0.0.1", port, path: "/ipc/projects_list", method: "POST",
        headers: { Host: `evil.example:${port}`, "X-Vantora-Token": app.token } }, (res) => resolve(res.statusCode));
      req.on("error", reject);
      req.end("{}");
    });
    assert.equal(status, 403);
  });

  test("the frame loads; projects are created in the prefix's Documents, listed, and deleted", async () => {
    const { page } = browser;
    await page.goto(app.url);
    await page.locator('a.nav-entry[data-nav="projects"]').waitFor();
    const created = await page.evaluate(() => window.__VANTORA__.invoke("projects_create", { input: { name: "Wine Trip" } }));
    assert.equal(created.name, "Wine Trip");
    // A Windows path inside the prefix's Documents.
    assert.match(created.path, /^[A-Z]:\\.*\\Vantora\\Wine Trip$/);
    const folder = join(documentsOf(app.home), "Vantora", "Wine Trip");
    assert.ok(existsSync(join(folder, "project.json")), `${folder} has project.json`);
    assert.ok(existsSync(join(folder, "Original")));

    const listed = await page.evaluate(() => window.__VANTORA__.invoke("projects_list"));
    assert.deepEqual(listed.map((p) => p.name), ["Wine Trip"]);

    const removed = await app.call("projects_delete", { input: { id: created.id } });
    assert.equal(removed.status, 200, JSON.stringify(removed.body));
    assert.ok(!existsSync(folder));
    // Wine keeps its Recycle Bin in the freedesktop trash of the home it runs in.
    assert.ok(existsSync(join(app.home, ".local/share/Trash/files/Wine Trip/project.json")), "the folder is in the Recycle Bin");
    assert.deepEqual((await app.call("projects_list")).body, []);
  });

  // The C runtime reads plain strings in its code page: every path made from text must be made as
  // UTF-8, or this folder gets a garbled name.
  test("a project name in non-Latin letters names its folder", async () => {
    const name = "Ünïcödé 日本";
    const created = await app.call("projects_create", { input: { name } });
    assert.equal(created.status, 200, JSON.stringify(created.body));
    assert.equal(created.body.name, name);
    assert.ok(existsSync(join(documentsOf(app.home), "Vantora", name, "project.json")));
    assert.deepEqual((await app.call("projects_list")).body.map((p) => p.name), [name]);
    assert.equal((await app.call("projects_delete", { input: { id: created.body.id } })).status, 200);
  });

  test("no FFmpeg here: the status names the bundled tool", async () => {
    const status = (await app.call("ffmpeg_get_status")).body;
    assert.equal(status.available, false);
    assert.equal(status.errorCode, "FFMPEG_NOT_FOUND");
    assert.match(status.errorMessage, /^Bundled ffmpeg was not found\. Place ffmpeg\.exe in .*binaries\/\.$/);
  });
});
