// Home through the real back end (serve mode, real FFmpeg): the import from the computer with the
// open dialog answered by the automation option, the YouTube import with the stand-in yt-dlp placed
// where the program looks first, the overlay's phases, arrival in the Studio, and the recent tiles.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { programWithFakeYtDlp, resultsDir, startDesktop, tempDir } from "../lib/app.mjs";
import { openBrowser } from "../lib/browser.mjs";
import { makeClip } from "../lib/media.mjs";

/**
 * Records every phase the import overlay shows (its data-phase and heading), and the progress
 * bar's values, from the page itself, so quick phases are not missed between polls.
 */
async function watchOverlay(page) {
  await page.evaluate(() => {
    window.__overlay = { phases: [], percents: [] };
    const seen = window.__overlay;
    const look = () => {
      const overlay = document.querySelector(".import-overlay");
      if (!overlay) return;
      const phase = `${overlay.dataset.phase}:${overlay.querySelector(".import-overlay-phase")?.textContent ?? ""}`;
      if (seen.phases[seen.phases.length - 1] !== phase) seen.phases.push(phase);
      const bar = overlay.querySelector('[role="progressbar"]');
      const value = bar ? Number(bar.getAttribute("aria-valuenow")) : null;
      if (value !== null && seen.percents[seen.percents.length - 1] !== value) seen.percents.push(value);
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  });
}

async function overlaySeen(page) {
  return page.evaluate(() => window.__overlay);
}

async function waitForStudio(page) {
  await page.waitForURL((u) => u.pathname === "/studio" && u.searchParams.has("projectId") && u.searchParams.has("videoId"), {
    timeout: 60_000,
  });
  const url = new URL(page.url());
  return { projectId: url.searchParams.get("projectId"), videoId: url.searchParams.get("videoId") };
}

describe("Home", () => {
  let work;
  let appDir;
  let app;
  let browser;
  let dialogs;
  let video;

  before(async () => {
    work = tempDir("home");
    video = join(work, "My:Clip?.mp4");
    makeClip(video, 3, { size: "320x180", rate: 15 });
    // The program's own folder holds bundled tools (binaries/yt-dlp) and is searched first: a copy
    // of the program beside the stand-in, so nothing is put next to the build.
    appDir = join(work, "app");
    const program = programWithFakeYtDlp(appDir);
    dialogs = join(work, "dialogs.json");
    writeFileSync(dialogs, "[]");
    app = await startDesktop({
      bin: program,
      args: ["--serve", "--port", "0", "--automation-dialogs", dialogs],
      env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined },
    });
    browser = await openBrowser();
    mkdirSync(resultsDir, { recursive: true });
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  /** The stand-in's instructions for its next runs. */
  function ytDlpScenario(scenario) {
    writeFileSync(join(appDir, "binaries", "yt-dlp.scenario.json"), JSON.stringify({ source: video, ...scenario }));
  }

  async function project(id) {
    const reply = await app.call("projects_get", { input: { id } });
    assert.equal(reply.status, 200, JSON.stringify(reply.body));
    return reply.body;
  }

  test("an empty workspace shows the empty state under the import choices", async () => {
    const { page } = browser;
    await page.goto(app.url);
    await page.getByRole("heading", { name: "No projects yet" }).waitFor();
    const body = await page.locator(".home").innerText();
    for (const text of [
      "Turn long videos into short-form clips — processed on your computer",
      "Clip Studio",
      "Import From Computer",
      "Pick one or more videos from your device. We'll create a project and process them locally.",
      "Import From YouTube",
      "Paste a YouTube URL to download the video, store it in your project, and start processing.",
      "Drop videos here or click to browse",
      "Supports MP4, MOV, AVI, MKV, WEBM — up to 5 GB per file",
      "Import a video from your computer or YouTube to create your first clip project. Everything stays on your device.",
    ]) {
      assert.ok(body.includes(text), `missing: ${text}`);
    }
    assert.equal(await page.locator(".home-action-cta").first().innerText(), "Get started");
    assert.deepEqual(await page.locator(".drop-zone-chips .chip").allInnerTexts(), [".mp4", ".mov", ".avi", ".mkv", ".webm"]);
    assert.equal(await page.locator(".home-continue").count(), 0);
  });

  test("importing from the computer names the project after the file and opens the Studio", async () => {
    const taken = await app.call("projects_create", { input: { name: "My-Clip-" } });
    assert.equal(taken.status, 200);
    writeFileSync(dialogs, JSON.stringify([{ dialog: "open", paths: [video] }]));

    const { page } = browser;
    await page.goto(`${app.origin}/`);
    await page.locator(".home-continue").waitFor();
    assert.equal(await page.locator(".home-continue-name").innerText(), "My-Clip-");
    assert.match(await page.locator(".home-continue").innerText(), /Last opened Just now · 0 videos/);
    await watchOverlay(page);
    await page.getByRole("button", { name: /Import From Computer/ }).click();

    const { projectId, videoId } = await waitForStudio(page);
    await page.locator(".toast", { hasText: "Opening Shorts Studio…" }).waitFor();
    const seen = await overlaySeen(page);
    assert.deepEqual(seen.phases.filter((p) => p !== "undefined:"), ["creating_project:Setting up", "importing:Importing"]);
    // 10 % set up, 40 % copying, up to 95 % as the copy's bytes arrive.
    assert.deepEqual(seen.percents.slice(0, 2), [10, 40]);
    assert.equal(seen.percents.at(-1), 95);
    assert.deepEqual(seen.percents, [...seen.percents].sort((a, b) => a - b));

    const created = await project(projectId);
    assert.equal(created.name, "My-Clip- 2");
    assert.equal(created.videos.length, 1);
    assert.equal(created.videos[0].id, videoId);
    assert.equal(created.videos[0].originalFileName, "My:Clip?.mp4");
    assert.equal(created.videos[0].processingStatus, "pending");
    assert.match(created.videos[0].fileHash, /^fast-\d+-My:Clip\?\.mp4$/);
  });

  test("the YouTube dialog checks the address before anything starts", async () => {
    const { page } = browser;
    await page.goto(`${app.origin}/`);
    await page.getByRole("button", { name: /Import From YouTube/ }).click();
    const dialog = page.getByRole("dialog", { name: "Import from YouTube" });
    await dialog.waitFor();
    assert.ok((await dialog.innerText()).includes("Paste a YouTube video URL. The video will be downloaded locally and processed into short-form clips."));
    const input = dialog.getByRole("textbox");
    const submit = dialog.getByRole("button", { name: "Download & Process" });
    assert.equal(await submit.isDisabled(), true);
    await input.fill("    ");
    assert.equal(await submit.isDisabled(), true);
    await input.fill("https://youtu.be/dQw4w9WgXc");
    await input.press("Enter");
    await dialog.getByRole("alert").filter({ hasText: "Enter a valid YouTube video URL." }).waitFor();
    await page.screenshot({ path: join(resultsDir, "home-youtube-dialog.png") });
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(await page.locator(".import-overlay").count(), 0);
  });

  test("importing from YouTube downloads, imports and opens the Studio", async () => {
    // Each step stays on screen long enough to be seen on a busy machine.
    ytDlpScenario({ title: "AC/DC: Live?", percents: [0, 50, 100], delay_ms: 1500 });
    const { page } = browser;
    await page.goto(`${app.origin}/`);
    await watchOverlay(page);
    await page.getByRole("button", { name: /Import From YouTube/ }).click();
    const dialog = page.getByRole("dialog", { name: "Import from YouTube" });
    await dialog.getByRole("textbox").fill("https://youtu.be/dQw4w9WgXcQ");
    await dialog.getByRole("button", { name: "Download & Process" }).click();

    // While the stand-in downloads, the overlay shows its messages.
    await page.locator(".import-overlay .import-overlay-message", { hasText: "Downloading… 50.0%" }).waitFor();
    await page.screenshot({ path: join(resultsDir, "home-import-overlay.png") });
    assert.equal(await page.locator(".import-overlay-file").innerText(), "YouTube video");

    const { projectId, videoId } = await waitForStudio(page);
    const seen = await overlaySeen(page);
    assert.deepEqual(seen.phases.filter((p) => p !== "undefined:"), ["creating_project:Setting up", "downloading:Downloading"]);
    // 5 % preparing, 15 % downloading, then 15 + 0.75 × each event, rising to at most 90 %.
    assert.equal(seen.percents[0], 5);
    assert.equal(seen.percents[1], 15);
    assert.ok(seen.percents.includes(Math.round(15 + 0.75 * 52.5)), `percents ${seen.percents}`);
    // The download fills the bar to at most 90 %, the copy into the project to 99 %; it never goes back.
    assert.ok(seen.percents.every((p) => p <= 99), `percents ${seen.percents}`);
    assert.deepEqual(seen.percents, [...seen.percents].sort((a, b) => a - b), `percents ${seen.percents}`);

    const created = await project(projectId);
    assert.equal(created.name, "YouTube dQw4w9WgXcQ");
    assert.equal(created.videos[0].id, videoId);
    assert.equal(created.videos[0].originalFileName, "AC-DC- Live-.mp4");
    assert.ok(existsSync(join(created.path, "Temp", "AC-DC- Live-.mp4")));
  });

  test("a failed download shows its message in the overlay until dismissed", async () => {
    ytDlpScenario({ errors: ["ERROR: [youtube] dQw4w9WgXcQ: Private video", "ERROR: Sign in if you've been granted access"] });
    const { page } = browser;
    const projectsBefore = (await app.call("projects_list")).body.map((p) => p.id).sort();
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.goto(`${app.origin}/`);
    await page.getByRole("button", { name: /Import From YouTube/ }).click();
    const dialog = page.getByRole("dialog", { name: "Import from YouTube" });
    await dialog.getByRole("textbox").fill("https://www.youtube.com/shorts/dQw4w9WgXcQ");
    await dialog.getByRole("textbox").press("Enter");

    const overlay = page.locator('.import-overlay[data-phase="error"]');
    await overlay.waitFor();
    assert.equal(await overlay.locator(".import-overlay-phase").innerText(), "Failed");
    assert.equal(
      await overlay.getByRole("alert").innerText(),
      "YouTube download failed: ERROR: [youtube] dQw4w9WgXcQ: Private video ERROR: Sign in if you've been granted access",
    );
    assert.equal(await overlay.locator('[role="progressbar"]').count(), 0);
    await page.screenshot({ path: join(resultsDir, "home-import-failed-1024.png") });
    // The overlay is a modal: the failure puts focus on Dismiss, and Tab stays inside.
    const focused = () => page.evaluate(() => ({ text: document.activeElement?.textContent?.trim(), inside: !!document.activeElement?.closest(".import-overlay") }));
    assert.deepEqual(await focused(), { text: "Dismiss", inside: true });
    for (const key of ["Tab", "Tab", "Shift+Tab"]) {
      await page.keyboard.press(key);
      assert.equal((await focused()).inside, true, `focus left the overlay after ${key}`);
    }
    // The project the failed download was made for is gone again.
    assert.deepEqual((await app.call("projects_list")).body.map((p) => p.id).sort(), projectsBefore);
    await page.keyboard.press("Enter");
    await overlay.waitFor({ state: "detached" });
    assert.equal(new URL(page.url()).pathname, "/");
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test("recent projects show as tiles with the first video's poster", async () => {
    // Processing makes the thumbnails a poster comes from.
    const listed = await app.call("projects_list");
    const withVideo = listed.body.find((p) => p.name === "YouTube dQw4w9WgXcQ");
    const config = await project(withVideo.id);
    const processed = await app.call("video_processor_process", {
      input: { projectId: withVideo.id, videoId: config.videos[0].id, jobId: crypto.randomUUID() },
    });
    assert.equal(processed.status, 200, JSON.stringify(processed.body));
    const deadline = Date.now() + 60_000;
    while ((await project(withVideo.id)).videos[0].processingStatus !== "completed") {
      assert.ok(Date.now() < deadline, "processing did not finish");
      await new Promise((r) => setTimeout(r, 250));
    }
    await app.call("projects_toggle_favorite", { input: { id: withVideo.id } });

    const { page } = browser;
    await page.goto(`${app.origin}/`);
    await page.getByRole("heading", { name: "Recent Projects" }).waitFor();
    const tiles = page.locator(".project-tile");
    // Everything created in this run, most recently opened first; at most six.
    const names = await tiles.locator(".project-tile-name").allInnerTexts();
    assert.ok(names.length >= 3 && names.length <= 6, `tiles ${names}`);
    assert.ok(names.includes("YouTube dQw4w9WgXcQ") && names.includes("My-Clip- 2"), `tiles ${names}`);
    const tile = page.locator(`.project-tile[data-project-id="${withVideo.id}"]`);
    const poster = tile.locator(".project-tile-poster img");
    await poster.waitFor();
    await page.waitForFunction((id) => {
      const img = document.querySelector(`.project-tile[data-project-id="${id}"] img`);
      return img && img.complete && img.naturalWidth > 0;
    }, withVideo.id);
    assert.match(await poster.getAttribute("src"), /^\/asset\?path=.*Thumbnails/);
    assert.equal(await tile.locator(".project-tile-star").count(), 1);
    assert.match(await tile.innerText(), /1 video/);
    assert.ok((await page.locator(".home-recent").innerText()).includes("Pick up where you left off"));
    // The screen scrolls inside the frame, so a taller window shows Home whole.
    await page.setViewportSize({ width: 1280, height: 1350 });
    await page.screenshot({ path: join(resultsDir, "home-recent-projects.png") });
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.screenshot({ path: join(resultsDir, "home-1024.png") });
    await page.setViewportSize({ width: 1280, height: 800 });

    // A project without videos opens its import screen; one with videos the Studio.
    const empty = listed.body.find((p) => p.name === "My-Clip-");
    await page.locator(`.project-tile[data-project-id="${empty.id}"]`).click();
    await page.waitForURL((u) => u.pathname === `/projects/${empty.id}/import`);
    await page.goto(`${app.origin}/`);
    await tile.click();
    const { projectId, videoId } = await waitForStudio(page);
    assert.equal(projectId, withVideo.id);
    assert.equal(videoId, config.videos[0].id);
  });

  test("an address without a scheme reaches the back end; plain text gets the app's own message", async () => {
    ytDlpScenario({ title: "No scheme", percents: [100] });
    const { page } = browser;
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.goto(`${app.origin}/`);
    await page.getByRole("button", { name: /Import From YouTube/ }).click();
    const dialog = page.getByRole("dialog", { name: "Import from YouTube" });
    const input = dialog.getByRole("textbox");
    // The browser's own URL check would refuse both of these before the app saw them.
    await input.fill("just some words");
    await input.press("Enter");
    await dialog.getByRole("alert").filter({ hasText: "Enter a valid YouTube video URL." }).waitFor();
    await page.screenshot({ path: join(resultsDir, "home-youtube-dialog-1024.png") });
    await input.fill("youtu.be/dQw4w9WgXcQ");
    await input.press("Enter");
    await dialog.waitFor({ state: "detached" });
    const { projectId } = await waitForStudio(page);
    const created = await project(projectId);
    assert.match(created.name, /^YouTube dQw4w9WgXcQ( \d+)?$/);
    assert.equal(created.videos[0].originalFileName, "No scheme.mp4");
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test("a refused pick says why, and no import starts", async () => {
    const notes = join(work, "notes.txt");
    writeFileSync(notes, "not a video");
    writeFileSync(dialogs, JSON.stringify([{ dialog: "open", paths: [notes] }]));
    const { page } = browser;
    await page.goto(`${app.origin}/`);
    const before = (await app.call("projects_list")).body.length;
    await page.getByRole("button", { name: /Import From Computer/ }).click();
    const banner = page.locator(".home-drop").getByRole("alert");
    await banner.waitFor();
    assert.match(await banner.innerText(), /Unsupported format "\.txt"/);
    assert.equal(await page.locator(".import-overlay").count(), 0);
    assert.equal((await app.call("projects_list")).body.length, before);
  });

  test("keyboard focus shows on the action cards", async () => {
    const { page } = browser;
    await page.goto(`${app.origin}/`);
    await page.locator(".home-action").first().waitFor();
    // Tab from the top of the page until the first action card has focus.
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press("Tab");
      if (await page.evaluate(() => document.activeElement?.classList.contains("home-action"))) break;
    }
    const ring = await page.evaluate(() => {
      const el = document.activeElement;
      const style = el && el.classList.contains("home-action") ? getComputedStyle(el) : null;
      return style && { outline: style.outlineStyle, width: parseFloat(style.outlineWidth) };
    });
    assert.ok(ring, "Tab reaches the action cards");
    assert.equal(ring.outline, "solid");
    assert.ok(ring.width >= 2, `outline ${ring.width}px`);
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.screenshot({ path: join(resultsDir, "home-focus-1024.png") });
    await page.setViewportSize({ width: 1280, height: 800 });
  });
});
