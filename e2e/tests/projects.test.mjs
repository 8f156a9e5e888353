// The Projects screen and a project's import screen in Debian's chromium, against the real back
// end with real FFmpeg. Native dialogs are answered through --automation-dialogs.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, readdirSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { resultsDir, startDesktop, tempDir } from "../lib/app.mjs";
import { openBrowser } from "../lib/browser.mjs";
import { makeClip } from "../lib/media.mjs";

describe("projects and import screens", () => {
  let app;
  let browser;
  let media;
  let answers;

  /** The next native dialog's answer. */
  const answer = (...entries) => writeFileSync(answers, JSON.stringify(entries));

  before(async () => {
    media = tempDir("media");
    answers = join(media, "dialogs.json");
    answer();
    app = await startDesktop({
      args: ["--serve", "--port", "0", "--automation-dialogs", answers],
      env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined },
    });
    browser = await openBrowser();
    mkdirSync(resultsDir, { recursive: true });
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    if (media) rmSync(media, { recursive: true, force: true });
  });

  const card = (page, name) => page.locator("article.project-card").filter({ has: page.locator(".project-card-title", { hasText: new RegExp(`^${name}$`) }) });
  const count = (page) => page.locator(".toolbar-count").textContent();
  const dialog = (page, name) => page.getByRole("dialog", { name });

  test("create, rename, favourite, configure and delete projects through the dialogs", async () => {
    const { page } = browser;
    await page.goto(app.url);
    await page.locator('a.nav-entry[data-nav="projects"]').click();
    await page.getByRole("heading", { name: "No projects yet" }).waitFor();
    assert.equal(await page.locator("h1.page-title").textContent(), "Projects");
    await page.screenshot({ path: join(resultsDir, "projects-empty.png") });

    // Create from the empty state, then from the header button with Enter.
    await page.getByRole("button", { name: "Create Project" }).click();
    const create = dialog(page, "Create New Project");
    await create.waitFor();
    assert.ok(await create.getByText("A local folder will be created in Documents/Vantora with all required subdirectories and a project.json config file.").isVisible());
    assert.equal(await create.getByRole("button", { name: "Create Project" }).isDisabled(), true);
    assert.equal(await create.getByLabel("Project name").getAttribute("placeholder"), "My Awesome Clips");
    await create.getByLabel("Project name").fill("  Holiday  ");
    await create.getByRole("button", { name: "Create Project" }).click();
    await create.waitFor({ state: "detached" });
    await card(page, "Holiday").waitFor();
    assert.equal(await count(page), "1 project");

    for (const name of ["Work", "Empty"]) {
      await page.getByRole("button", { name: "New Project" }).click();
      await dialog(page, "Create New Project").getByLabel("Project name").fill(name);
      await page.keyboard.press("Enter");
      await card(page, name).waitFor();
    }
    assert.equal(await count(page), "3 projects");

    // A refused name keeps the dialog open with the back end's message inside it.
    await page.getByRole("button", { name: "New Project" }).click();
    await dialog(page, "Create New Project").getByLabel("Project name").fill("a/b");
    await page.keyboard.press("Enter");
    assert.equal(await dialog(page, "Create New Project").getByRole("alert").textContent(), "Project name contains invalid characters.");
    await page.keyboard.press("Escape");
    await dialog(page, "Create New Project").waitFor({ state: "detached" });

    // Rename: the field starts with the current name; the folder follows.
    await card(page, "Holiday").getByRole("button", { name: "Rename" }).click();
    const rename = dialog(page, "Rename Project");
    assert.ok(await rename.getByText("The project folder will be renamed on disk.").isVisible());
    assert.equal(await rename.getByLabel("New name").inputValue(), "Holiday");
    await rename.getByLabel("New name").fill("Holiday 2025");
    await rename.getByRole("button", { name: "Save" }).click();
    await card(page, "Holiday 2025").waitFor();
    const { body: root } = await app.call("projects_get_workspace");
    assert.ok(existsSync(join(root.root, "Holiday 2025", "project.json")));
    assert.equal(existsSync(join(root.root, "Holiday")), false);

    // Favourite: a star on the card, first in the list, and the Favorites filter keeps it alone.
    await card(page, "Work").getByRole("button", { name: "Favorite" }).click();
    await card(page, "Work").locator(".project-favorite-star").waitFor();
    assert.equal(await card(page, "Work").getByRole("button", { name: "Favorite" }).getAttribute("aria-pressed"), "true");
    assert.equal(await page.locator(".project-card-title").first().textContent(), "Work");
    await page.getByRole("button", { name: "Favorites", exact: true }).click();
    assert.equal(await count(page), "1 project");
    assert.deepEqual(await page.locator(".project-card-title").allTextContents(), ["Work"]);
    await page.getByRole("button", { name: "All", exact: true }).click();
    await page.getByPlaceholder("Search projects by name or path…").fill("HOLI");
    assert.deepEqual(await page.locator(".project-card-title").allTextContents(), ["Holiday 2025"]);
    await page.getByPlaceholder("Search projects by name or path…").fill("zebra");
    await page.getByRole("heading", { name: "No matching projects" }).waitFor();
    assert.equal(await count(page), "0 projects");
    await page.getByPlaceholder("Search projects by name or path…").fill("");
    await page.screenshot({ path: join(resultsDir, "projects-list.png") });

    // Settings: the stored values, saved to project.json, read back when reopened.
    await card(page, "Work").getByRole("button", { name: "Settings" }).click();
    let settings = dialog(page, "Project Settings");
    assert.ok(await settings.getByText("Configure settings for Work. Saved to project.json locally.").isVisible());
    await settings.getByLabel("Default export format").waitFor();
    assert.equal(await settings.getByLabel("Default export format").inputValue(), "mp4");
    assert.equal(await settings.getByLabel("Notes").getAttribute("placeholder"), "Optional project notes");
    assert.equal(await settings.getByLabel("Auto-save project metadata").isChecked(), true);
    await settings.getByLabel("Default export format").fill("mov");
    await settings.getByLabel("Notes").fill("Keep the intro short");
    await settings.getByLabel("Auto-save project metadata").uncheck();
    await page.screenshot({ path: join(resultsDir, "projects-settings-dialog.png") });
    await settings.getByRole("button", { name: "Save Settings" }).click();
    await settings.waitFor({ state: "detached" });
    await card(page, "Work").getByRole("button", { name: "Settings" }).click();
    settings = dialog(page, "Project Settings");
    await settings.getByLabel("Default export format").waitFor();
    assert.equal(await settings.getByLabel("Default export format").inputValue(), "mov");
    assert.equal(await settings.getByLabel("Notes").inputValue(), "Keep the intro short");
    assert.equal(await settings.getByLabel("Auto-save project metadata").isChecked(), false);
    await settings.getByRole("button", { name: "Cancel" }).click();
    const work = (await app.call("projects_list")).body.find((p) => p.name === "Work");
    const stored = (await app.call("projects_get", { input: { id: work.id } })).body;
    assert.deepEqual(stored.settings, { autoSave: false, defaultExportFormat: "mov", notes: "Keep the intro short" });

    // Delete: the folder goes, the card goes.
    await card(page, "Holiday 2025").getByRole("button", { name: "Delete" }).click();
    const remove = dialog(page, "Delete Project");
    assert.equal(
      (await remove.locator(".modal-description").textContent()).trim(),
      "This will move Holiday 2025 and all its videos, shorts, and exports to the Recycle Bin on your PC.",
    );
    await remove.getByRole("button", { name: "Delete Project" }).click();
    await card(page, "Holiday 2025").waitFor({ state: "detached" });
    assert.equal(await count(page), "2 projects");
    assert.equal(existsSync(join(root.root, "Holiday 2025")), false);
    assert.ok((await page.locator(".info-bar").textContent()).includes("2 projects"));

    // Open Folder: a cancelled picker changes nothing; a chosen project folder becomes the active one.
    answer({ dialog: "folder", cancel: true });
    await page.getByRole("button", { name: "Open Folder" }).click();
    assert.equal(await page.locator(".info-bar-active").count(), 0);
    answer({ dialog: "folder", path: join(root.root, "Empty") });
    await page.getByRole("button", { name: "Open Folder" }).click();
    await page.locator(".info-bar-active", { hasText: "Active: Empty" }).waitFor();
    assert.equal(await card(page, "Empty").locator(".badge", { hasText: "Open" }).count(), 1);

    // A project without videos opens on its import screen.
    await card(page, "Empty").click();
    await page.waitForURL((u) => /^\/projects\/[0-9a-f-]+\/import$/.test(u.pathname));
    await page.getByRole("heading", { name: "No videos imported yet" }).waitFor();
  });

  test("import three clips: one processed, one cancelled mid-copy, one a duplicate", async () => {
    const { page } = browser;
    const talk = join(media, "talk.mp4");
    makeClip(talk, 35);
    const copy = join(media, "talk again.mp4");
    copyFileSync(talk, copy);
    // Large enough to cancel while it is copied: a clip followed by a long sparse tail.
    const big = join(media, "long recording.mp4");
    makeClip(big, 2);
    truncateSync(big, 4.5 * 1024 ** 3);

    await page.goto(`${app.origin}/projects`);
    await card(page, "Work").getByRole("link", { name: "Import" }).click();
    await page.waitForURL((u) => u.pathname.endsWith("/import"));
    // The address changes before the import page has loaded its project and replaced the list.
    await page.locator(".page-description", { hasText: "Add source videos to" }).waitFor();
    assert.equal(await page.locator(".page-description").textContent(), 'Add source videos to "Work" — files are copied to Original/');
    const work = (await app.call("projects_list")).body.find((p) => p.name === "Work");
    assert.equal(await page.locator(".info-bar-path").textContent(), `${work.path}/Original`);
    const zone = page.getByRole("button", { name: /Drop videos here or click to browse/ });

    // Files dragged over the page light the zone up; a browser tab never learns a dropped file's path.
    const files = await page.evaluateHandle(() => {
      const data = new DataTransfer();
      data.items.add(new File(["x"], "a.mp4", { type: "video/mp4" }));
      return data;
    });
    await zone.dispatchEvent("dragenter", { dataTransfer: files });
    await page.locator(".drop-zone.drop-zone-active").waitFor();
    await page.screenshot({ path: join(resultsDir, "import-drag-over.png") });
    await zone.dispatchEvent("drop", { dataTransfer: files });
    await page.locator(".drop-zone:not(.drop-zone-active)").waitFor();
    const banner = page.getByRole("alert").filter({ hasText: "This page cannot read dropped files." });
    await banner.waitFor();
    await banner.getByRole("button", { name: "Dismiss" }).click();
    await banner.waitFor({ state: "detached" });

    // 1. Imported, then processed to completion.
    answer({ dialog: "open", paths: [talk] });
    await zone.click();
    const row = page.locator(".video-row", { hasText: "talk.mp4" });
    await row.waitFor();
    await page.locator(".job-row", { hasText: "talk.mp4" }).locator(".job-phase", { hasText: "Complete" }).waitFor();
    const importedVideos = page.locator("section", { has: page.getByRole("heading", { name: "Imported Videos" }) });
    // A picture of the row while it is processed, when the machine is slow enough to catch one.
    if (await row.locator(".video-processing").waitFor({ timeout: 10_000 }).then(() => true, () => false)) {
      await importedVideos.screenshot({ path: join(resultsDir, "import-processing.png") });
    }
    await row.locator(".status-badge", { hasText: "completed" }).waitFor({ timeout: 240_000 });
    assert.equal(await row.locator(".video-summary").textContent(), "Proxy · 4 thumbnails · waveform");
    assert.match(await row.locator(".video-hash").textContent(), /^[0-9a-f]{12}…$/);
    assert.ok((await row.locator(".video-facts").textContent()).includes("0:35"));
    const poster = row.locator(".video-thumb img");
    await poster.waitFor();
    await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await poster.elementHandle());
    assert.equal(await page.locator(".info-bar-facts").textContent(), "1 imported");

    // 2. Cancelled while its bytes are copied.
    answer({ dialog: "open", paths: [big] });
    await zone.click();
    const running = page.locator("section", { has: page.getByRole("heading", { name: "Import Progress" }) }).locator(".job-row", { hasText: "long recording.mp4" });
    await running.locator(".job-phase", { hasText: "Importing…" }).waitFor();
    await page.waitForFunction(() => {
      const bar = document.querySelector(".job-row .progress");
      return bar && Number(bar.getAttribute("aria-valuenow")) >= 1;
    });
    assert.ok((await page.locator(".info-bar-facts").textContent()).includes("1 in progress"));
    await page.screenshot({ path: join(resultsDir, "import-copying.png") });
    await running.getByRole("button", { name: "Cancel import" }).click();
    const activity = page.locator("section", { has: page.getByRole("heading", { name: "Recent Activity" }) });
    const cancelled = activity.locator(".job-row", { hasText: "long recording.mp4" });
    await cancelled.locator(".job-phase", { hasText: "Cancelled" }).waitFor();
    assert.equal(await cancelled.locator(".job-message").textContent(), "Import was cancelled.");

    // 3. The same bytes as the first clip under another name.
    answer({ dialog: "open", paths: [copy] });
    await zone.click();
    const duplicate = activity.locator(".job-row", { hasText: "talk again.mp4" });
    await duplicate.locator(".job-phase", { hasText: "Failed" }).waitFor();
    assert.equal(await duplicate.locator(".job-message").textContent(), "This video has already been imported to this project.");

    // Only the first clip is in the project; the partial copy and the duplicate's copy are gone.
    await page.waitForFunction(() => document.querySelectorAll(".video-row").length === 1);
    assert.deepEqual(readdirSync(join(work.path, "Original")), ["talk.mp4"]);
    const videos = (await app.call("video_import_list", { input: { projectId: work.id } })).body;
    assert.deepEqual(videos.map((v) => [v.originalFileName, v.processingStatus]), [["talk.mp4", "completed"]]);
    await page.screenshot({ path: join(resultsDir, "import-screen.png") });
    await importedVideos.screenshot({ path: join(resultsDir, "import-videos.png") });

    // "Clear" empties Recent Activity.
    await activity.getByRole("button", { name: "Clear" }).click();
    await activity.waitFor({ state: "detached" });

    // Back on Projects, the card shows the poster and opens the Studio with the video.
    await page.getByRole("button", { name: "Back to Projects" }).click();
    const workCard = card(page, "Work");
    await workCard.locator(".project-poster img").waitFor();
    await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await workCard.locator(".project-poster img").elementHandle());
    assert.ok((await workCard.textContent()).includes("1 video"));
    await page.screenshot({ path: join(resultsDir, "projects-screen.png") });
    await workCard.click();
    await page.waitForURL((u) => u.pathname === "/studio" && u.searchParams.get("projectId") === work.id && u.searchParams.get("videoId") === videos[0].id);
  });

  test("the Projects screen loads from one listing call and fits 1024×700", async () => {
    const { page } = browser;
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.goto(`${app.origin}/`);
    await page.locator(".home").waitFor();
    const asked = [];
    const record = (request) => {
      const path = new URL(request.url()).pathname;
      if (path.startsWith("/ipc/")) asked.push(path.slice(5));
    };
    page.on("request", record);
    await page.locator('a.nav-entry[data-nav="projects"]').click();
    const workCard = card(page, "Work");
    await workCard.locator(".project-poster img").waitFor();
    await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await workCard.locator(".project-poster img").elementHandle());
    // Give any per-card lookups time to show themselves.
    await page.waitForTimeout(500);
    page.off("request", record);
    assert.deepEqual(asked, ["projects_overview"]);
    assert.match(await workCard.locator(".project-poster img").getAttribute("src"), /^\/asset\?path=.*Thumbnails/);
    // Every action names the project it acts on.
    for (const name of ["Favorite Work", "Rename Work", "Settings for Work", "Delete Work"]) {
      assert.equal(await workCard.getByRole("button", { name, exact: true }).count(), 1, name);
    }
    assert.equal(await workCard.getByRole("link", { name: "Import into Work", exact: true }).count(), 1);
    await page.screenshot({ path: join(resultsDir, "projects-1024.png") });
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test("a long file name is cut in the middle, and processing can be cancelled from the import screen", async () => {
    const { page } = browser;
    // Long enough to be processed for a while: its proxy alone takes seconds to encode.
    const long = join(media, "A very long interview recording from the conference keynote session with every question, take three.mp4");
    makeClip(long, 90, { size: "1280x720" });
    const { body: created } = await app.call("projects_create", { input: { name: "Keynote" } });
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.goto(`${app.origin}/projects/${created.id}/import`);
    await page.getByRole("heading", { name: "No videos imported yet" }).waitFor();
    answer({ dialog: "open", paths: [long] });
    await page.getByRole("button", { name: /Drop videos here or click to browse/ }).click();
    const row = page.locator(".video-row").first();
    const cancel = row.getByRole("button", { name: /^Cancel processing / });
    await cancel.waitFor({ timeout: 60_000 });
    await row.scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(resultsDir, "import-processing-1024.png") });

    // The path stays inside its row, cut in the middle with the whole of it on hover.
    const path = row.locator(".video-path .middle-ellipsis");
    const [rowBox, pathBox] = [await row.boundingBox(), await path.boundingBox()];
    assert.ok(pathBox.x + pathBox.width <= rowBox.x + rowBox.width, `path ends at ${pathBox.x + pathBox.width}, row at ${rowBox.x + rowBox.width}`);
    assert.ok(await path.locator(".middle-ellipsis-head").evaluate((e) => e.scrollWidth > e.clientWidth), "the head is cut");
    const stored = (await app.call("video_import_list", { input: { projectId: created.id } })).body[0];
    assert.equal(await path.locator(".middle-ellipsis-tail").textContent(), Array.from(stored.relativePath).slice(-16).join(""));
    assert.equal(await path.getAttribute("title"), stored.absolutePath);

    await cancel.click();
    await row.locator(".status-badge", { hasText: "cancelled" }).waitFor({ timeout: 60_000 });
    await row.getByText("Processing was cancelled.").waitFor();
    const after = (await app.call("video_import_list", { input: { projectId: created.id } })).body[0];
    assert.equal(after.processingStatus, "cancelled");
    await page.screenshot({ path: join(resultsDir, "import-cancelled-1024.png") });
    await page.setViewportSize({ width: 1280, height: 800 });
  });
});
