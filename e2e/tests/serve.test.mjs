// The interface served by `vantora-desktop --serve`, in Debian's chromium.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { isDeepStrictEqual } from "node:util";
import { after, before, describe, test } from "node:test";

import { desktopBin, resultsDir, startDesktop, tempDir } from "../lib/app.mjs";
import { openBrowser } from "../lib/browser.mjs";

const NAV = [
  ["Home", "Import videos and start clipping"],
  ["Shorts Studio", "Configure and generate shorts"],
  ["Projects", "Manage your clip projects"],
];

/** Console messages reporting a blocked resource or script (content security policy). */
function watchViolations(page) {
  const seen = [];
  page.on("console", (m) => {
    if (/Content Security Policy|Refused to/i.test(m.text())) seen.push(m.text());
  });
  page.on("pageerror", (e) => seen.push(`page error: ${e.message}`));
  return seen;
}

async function headerTexts(page) {
  return [await page.locator(".frame-header-label").textContent(), await page.locator(".frame-header-description").textContent()];
}

async function sidebarWidth(page) {
  return page.locator("aside.sidebar").evaluate((el) => el.getBoundingClientRect().width);
}

describe("served interface", () => {
  let app;
  let browser;

  before(async () => {
    app = await startDesktop({ env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined } });
    browser = await openBrowser();
  });

  after(async () => {
    await browser?.close();
    const exit = await app?.stop();
    assert.deepEqual(exit, { code: 0, signal: null }, `serve mode should end cleanly on SIGTERM:\n${app?.stderr()}`);
  });

  test("the frame renders with its title, sidebar entries and header", async () => {
    const { page } = browser;
    const violations = watchViolations(page);
    const response = await page.goto(app.url);
    assert.equal(response.status(), 200);
    await page.locator("aside.sidebar").waitFor();

    assert.equal(await page.title(), "Vantora");
    assert.equal(await page.locator("html").getAttribute("class"), "dark");
    assert.equal(await page.locator(".brand-name").textContent(), "Vantora");
    assert.equal(await page.locator(".brand-tagline").textContent(), "Long video → short clips");
    const entries = page.locator("nav.sidebar-nav a.nav-entry");
    assert.equal(await entries.count(), 3);
    for (const [i, [label, description]] of NAV.entries()) {
      assert.equal(await entries.nth(i).locator(".sidebar-text .nav-label").textContent(), label);
      assert.equal(await entries.nth(i).locator(".sidebar-text .nav-description").textContent(), description);
    }
    assert.deepEqual(await page.locator('a.nav-entry[aria-current="page"] .sidebar-text .nav-label').allTextContents(), ["Home"]);
    assert.deepEqual(await headerTexts(page), ["Home", "Import videos and start clipping"]);
    assert.equal(await page.locator(".frame-header .badge").textContent(), "v1.0.0");
    assert.equal(await page.locator("h1.page-title").textContent(), "Home");
    assert.equal(await sidebarWidth(page), 260);
    // The launch token leaves the address bar once the page has its cookie.
    assert.equal(new URL(page.url()).search, "");

    mkdirSync(resultsDir, { recursive: true });
    await page.screenshot({ path: join(resultsDir, "frame-home.png") });
    assert.deepEqual(violations, []);
  });

  test("routes set the active entry and the header; unknown ones fall back to Vantora", async () => {
    const { page } = browser;
    await page.goto(app.url);
    await page.locator('a.nav-entry[data-nav="projects"]').click();
    await page.waitForURL((u) => u.pathname === "/projects");
    // The address changes before the frame has rendered the new route.
    await page.locator(".frame-header-label", { hasText: "Projects" }).waitFor();
    assert.deepEqual(await headerTexts(page), ["Projects", "Manage your clip projects"]);

    const cases = [
      ["/studio?projectId=p&videoId=v", "studio", ["Shorts Studio", "Configure and generate shorts"], "Shorts Studio"],
      ["/projects/3f2a/import", "projects", ["Projects", "Manage your clip projects"], "Import Videos"],
      ["/", "home", ["Home", "Import videos and start clipping"], "Home"],
      ["/nowhere", null, ["Vantora", "Desktop application"], null],
    ];
    // What the frame shows once a screen has settled (a screen may first show its loading state).
    const shown = () => {
      const text = (selector) => document.querySelector(selector)?.textContent ?? null;
      return {
        active: [...document.querySelectorAll('a.nav-entry[aria-current="page"]')].map((e) => e.dataset.nav),
        header: [text(".frame-header-label"), text(".frame-header-description")],
        title: text("h1.page-title") ?? text(".state-title"),
      };
    };
    for (const [path, active, header, title] of cases) {
      // Later loads ride on the cookie the first one set.
      await page.goto(`${app.origin}${path}`);
      await page.locator("aside.sidebar").waitFor();
      const expected = { active: active ? [active] : [], header, title: title ?? "Page not found" };
      let seen = await page.evaluate(shown);
      for (const deadline = Date.now() + 15_000; !isDeepStrictEqual(seen, expected) && Date.now() < deadline; ) {
        await page.waitForTimeout(100);
        seen = await page.evaluate(shown);
      }
      assert.deepEqual(seen, expected, path);
    }
  });

  test("the sidebar collapses to 72 px with tooltips and expands again", async () => {
    const { page } = browser;
    await page.goto(`${app.origin}/`);
    const toggle = page.locator("button.sidebar-toggle");
    assert.equal(await toggle.textContent(), "Collapse");
    await toggle.click();
    await page.waitForFunction(() => document.querySelector("aside.sidebar").getBoundingClientRect().width === 72);
    const studio = page.locator('a.nav-entry[data-nav="studio"]');
    await studio.hover();
    const tooltip = studio.locator(".nav-tooltip");
    await tooltip.waitFor({ state: "visible" });
    assert.equal(await tooltip.locator(".nav-label").textContent(), "Shorts Studio");
    assert.equal(await tooltip.locator(".nav-description").textContent(), "Configure and generate shorts");
    await page.screenshot({ path: join(resultsDir, "frame-collapsed.png") });

    await toggle.click();
    await page.waitForFunction(() => document.querySelector("aside.sidebar").getBoundingClientRect().width === 260);
    assert.equal(await page.locator(".nav-tooltip").count(), 0);
  });

  test("a command round trip through window.__VANTORA__.invoke", async () => {
    const { page } = browser;
    await page.goto(app.url);
    await page.locator("aside.sidebar").waitFor();
    const status = await page.evaluate(() => window.__VANTORA__.invoke("ffmpeg_get_status"));
    assert.equal(typeof status.available, "boolean");
    assert.match(status.verifiedAt, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}/);
    assert.deepEqual(Object.keys(status), ["available", "verifiedAt", "binaries", "errorCode", "errorMessage"]);

    const failures = await page.evaluate(async () => {
      const reasons = [];
      for (const name of ["projects_pick_folder", "video_import_pick_files", "shorts_pick_background", "no_such_command"]) {
        try {
          await window.__VANTORA__.invoke(name);
          reasons.push({ name, resolved: true });
        } catch (e) {
          reasons.push({ name, ...e });
        }
      }
      return reasons;
    });
    const noWindow = { code: "DIALOG_UNAVAILABLE", message: "No Vantora window is open to show the dialog in." };
    assert.deepEqual(failures, [
      { name: "projects_pick_folder", ...noWindow },
      { name: "video_import_pick_files", ...noWindow },
      { name: "shorts_pick_background", ...noWindow },
      { name: "no_such_command", code: "UNKNOWN_COMMAND", message: "Unknown command `no_such_command`" },
    ]);
  });

  test("assetUrl serves a file of a project by absolute path, and nothing outside", async () => {
    const created = await app.call("projects_create", { input: { name: "Asset check" } });
    assert.equal(created.status, 200);
    const file = join(created.body.path, "clip notes é.txt");
    writeFileSync(file, "local bytes");
    const dir = tempDir("asset");
    const outside = join(dir, "secret.txt");
    writeFileSync(outside, "not for the page");
    try {
      const { page } = browser;
      await page.goto(app.url);
      await page.locator("aside.sidebar").waitFor();
      const fetchAsset = (p) =>
        page.evaluate(async (q) => {
          const r = await fetch(window.__VANTORA__.assetUrl(q));
          return { status: r.status, text: await r.text() };
        }, p);
      assert.deepEqual(await fetchAsset(file), { status: 200, text: "local bytes" });
      assert.equal((await fetchAsset(outside)).status, 403);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test("every served page carries the content security policy", async () => {
    const { page } = browser;
    for (const path of [`/?token=${app.token}`, "/projects", "/studio?projectId=p"]) {
      const response = await page.goto(`${app.origin}${path}`);
      const csp = response.headers()["content-security-policy"] ?? "";
      assert.match(csp, /(^|; )default-src 'self'(;|$)/, path);
      assert.match(csp, /(^|; )connect-src 'self'(;|$)/, path);
      assert.match(csp, /(^|; )img-src 'self' data: blob:(;|$)/, path);
      assert.match(csp, /(^|; )media-src 'self' blob:(;|$)/, path);
    }
  });

  test("a page opened without the token shows the desktop-only notice", async () => {
    const fresh = await openBrowser();
    try {
      const response = await fresh.page.goto(`${app.origin}/`);
      assert.equal(response.status(), 401);
      assert.ok(response.headers()["content-security-policy"]);
      assert.equal(await fresh.page.locator("h1").textContent(), "Vantora is a desktop app");
      const body = await fresh.page.locator("body").innerText();
      for (const text of [
        "This URL is only used internally by the desktop app. Close this browser tab — do not use Vantora in Chrome, Edge, or Firefox.",
        "To open Vantora on your PC",
        "Open Vantora from your desktop shortcut or the Start menu",
        "Wait for the native app window to appear",
        "Vantora is a desktop application — it does not run in a web browser.",
      ]) {
        assert.ok(body.includes(text), `missing: ${text}`);
      }
      assert.equal(await fresh.page.locator("aside.sidebar").count(), 0);
      await fresh.page.screenshot({ path: join(resultsDir, "notice-no-token.png") });
    } finally {
      await fresh.close();
    }
  });

  test("without the bridge object the interface shows its own notice", async () => {
    const fresh = await openBrowser();
    try {
      await fresh.page.route("**/__vantora/bridge.js", (route) => route.abort());
      await fresh.page.goto(app.url);
      await fresh.page.locator("main.desktop-notice h1").waitFor();
      assert.equal(await fresh.page.locator("main.desktop-notice h1").textContent(), "Vantora is a desktop app");
      assert.deepEqual(await fresh.page.locator("main.desktop-notice li").allTextContents(), [
        "Open Vantora from your desktop shortcut or the Start menu",
        "Wait for the native app window to appear",
      ]);
      assert.equal(
        await fresh.page.locator(".desktop-notice-note").textContent(),
        "Vantora is a desktop application — it does not run in a web browser.",
      );
      assert.equal(await fresh.page.title(), "Vantora");
      assert.equal(await fresh.page.locator("aside.sidebar").count(), 0);
      await fresh.page.screenshot({ path: join(resultsDir, "notice-no-bridge.png") });
    } finally {
      await fresh.close();
    }
  });

  test("when the interface script cannot run, index.html shows its own notice", async () => {
    const fresh = await openBrowser();
    try {
      await fresh.page.route("**/assets/*.js", (route) => route.abort());
      await fresh.page.goto(app.url);
      const notice = fresh.page.locator(".boot-notice h1");
      await notice.waitFor({ state: "visible" });
      await fresh.page.waitForFunction(() => getComputedStyle(document.querySelector(".boot-notice")).opacity === "1");
      assert.equal(await notice.textContent(), "Vantora is a desktop app");
      assert.match(await fresh.page.locator(".boot-notice p").textContent(), /Close this browser tab/);
    } finally {
      await fresh.close();
    }
  });

  test("the program copied to another folder still serves the interface it carries", async () => {
    const dir = tempDir("moved");
    const moved = join(dir, "vantora-desktop");
    copyFileSync(desktopBin, moved);
    const elsewhere = await startDesktop({ bin: moved, env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined } });
    const fresh = await openBrowser();
    try {
      await fresh.page.goto(elsewhere.url);
      await fresh.page.locator("aside.sidebar").waitFor();
      assert.equal(await fresh.page.locator(".brand-name").textContent(), "Vantora");
    } finally {
      await fresh.close();
      await elsewhere.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
