// A browser tab as the window (serve mode, no native dialogs): videos come in through the
// browser's own file chooser and drops and are uploaded; the result is the same project, record
// and bytes as a local import of the same file. Cancelling or breaking an upload keeps nothing.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { createReadStream, mkdirSync, readFileSync, readdirSync, rmSync, statSync, symlinkSync, truncateSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { resultsDir, startDesktop, tempDir } from "../lib/app.mjs";
import { openBrowser } from "../lib/browser.mjs";
import { makeClip } from "../lib/media.mjs";

const sha256 = (path) => createHash("sha256").update(readFileSync(path)).digest("hex");

/** Drops `path` onto `target` the way a browser does: a DataTransfer holding the real file. */
async function dropFile(page, target, path) {
  const input = await page.evaluateHandle(() => {
    const element = document.createElement("input");
    element.type = "file";
    element.hidden = true;
    document.body.append(element);
    return element;
  });
  await input.setInputFiles(path);
  const data = await page.evaluateHandle((element) => {
    const transfer = new DataTransfer();
    for (const file of element.files) transfer.items.add(file);
    element.remove();
    return transfer;
  }, input);
  await target.dispatchEvent("dragenter", { dataTransfer: data });
  await target.dispatchEvent("drop", { dataTransfer: data });
}

/** Uploads `path` as a script would: the file streamed as the request body. */
function uploadFile(app, input, path) {
  const url = new URL(`${app.origin}/upload/video_import_upload`);
  url.searchParams.set("args", JSON.stringify({ input }));
  return new Promise((resolve, reject) => {
    const req = request(
      url,
      { method: "POST", headers: { "X-Vantora-Token": app.token, "Content-Length": String(statSync(path).size) } },
      (response) => {
        let text = "";
        response.setEncoding("utf8");
        response.on("data", (chunk) => (text += chunk));
        response.on("end", () => resolve({ status: response.statusCode, body: JSON.parse(text) }));
      },
    );
    req.on("error", reject);
    createReadStream(path).pipe(req);
  });
}

/** Resolves once the import `jobId` has reported bytes copied. */
function firstBytes(app, jobId) {
  return new Promise((resolve) => {
    const events = request(`${app.origin}/events`, { headers: { "X-Vantora-Token": app.token } }, (response) => {
      response.setEncoding("utf8");
      response.on("data", (text) => {
        if (text.includes(jobId) && text.includes('"importing"') && !text.includes('"bytesProcessed":0,')) {
          events.destroy();
          resolve();
        }
      });
    });
    events.on("error", () => {});
    events.end();
  });
}

/** Files in a folder, hidden partial copies included. */
const entries = (folder) => readdirSync(folder).sort();

/** The parts of a record that must not depend on how the file arrived. */
const comparable = (video) => ({
  originalFileName: video.originalFileName,
  storedFileName: video.storedFileName,
  fileHash: video.fileHash,
  fileSizeBytes: video.fileSizeBytes,
  mimeType: video.mimeType,
  extension: video.extension,
  relativePath: video.relativePath,
  processingStatus: video.processingStatus,
});

describe("import in a browser tab", () => {
  let app;
  let browser;
  let media;
  let clip;

  before(async () => {
    media = tempDir("upload");
    clip = join(media, "Talk (final).mp4");
    makeClip(clip, 60, { size: "320x180", rate: 15 });
    app = await startDesktop({ env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined } });
    browser = await openBrowser();
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  async function call(command, input) {
    const reply = await app.call(command, input === undefined ? undefined : { input });
    assert.equal(reply.status, 200, `${command}: ${JSON.stringify(reply.body)}`);
    return reply.body;
  }

  /** A local import of the same file into a project of its own, as the window would make it. */
  async function localImport(name, skipHash) {
    const project = await call("projects_create", { name });
    const video = await call("video_import_file", {
      projectId: project.id,
      sourcePath: clip,
      jobId: crypto.randomUUID(),
      autoProcess: false,
      skipHash,
      maxFileSizeBytes: 5 * 1024 ** 3,
    });
    return { project: await call("projects_get", { id: project.id }), video };
  }

  async function studioProject(page) {
    await page.waitForURL((u) => u.pathname === "/studio" && u.searchParams.has("projectId"), { timeout: 60_000 });
    const url = new URL(page.url());
    return call("projects_get", { id: url.searchParams.get("projectId") });
  }

  test("the page learns from the back end that it runs in a browser", async () => {
    assert.deepEqual(await call("app_get_shell"), { kind: "browser" });
  });

  test("Home: the card's file chooser and a drop each make the project a local import makes", async () => {
    const { page } = browser;
    const local = await localImport("Local Home", true);

    await page.goto(app.url);
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: /Import From Computer/ }).click();
    await (await chooser).setFiles(clip);
    const picked = await studioProject(page);

    await page.goto(`${app.origin}/`);
    await dropFile(page, page.getByRole("button", { name: /Drop videos here or click to browse/ }), clip);
    const dropped = await studioProject(page);

    assert.deepEqual([picked.name, dropped.name], ["Talk (final)", "Talk (final) 2"]);
    for (const project of [picked, dropped]) {
      assert.equal(project.videos.length, 1);
      assert.deepEqual(comparable(project.videos[0]), comparable(local.video));
      const stored = join(project.path, project.videos[0].relativePath);
      assert.equal(sha256(stored), sha256(clip));
      assert.deepEqual(entries(join(project.path, "Original")), [local.video.storedFileName]);
    }
  });

  test("import screen: the chooser and a drop upload with the full hash; the same file again is a duplicate", async () => {
    const { page } = browser;
    const local = await localImport("Local Screen", false);
    const target = await call("projects_create", { name: "Uploads" });

    await page.goto(`${app.origin}/projects/${target.id}/import`);
    await page.locator(".page-description", { hasText: "Add source videos to" }).waitFor();
    const zone = page.getByRole("button", { name: /Drop videos here or click to browse/ });
    const chooser = page.waitForEvent("filechooser");
    await zone.click();
    await (await chooser).setFiles(clip);
    await page.locator(".job-row", { hasText: "Talk (final).mp4" }).locator(".job-phase", { hasText: "Complete" }).waitFor({ timeout: 60_000 });

    const project = await call("projects_get", { id: target.id });
    assert.equal(project.videos.length, 1);
    // Processing may have started on it; everything else is what the local import recorded.
    assert.deepEqual({ ...comparable(project.videos[0]), processingStatus: "" }, { ...comparable(local.video), processingStatus: "" });
    assert.equal(project.videos[0].fileHash, sha256(clip));

    await dropFile(page, zone, clip);
    const activity = page.locator("section", { has: page.getByRole("heading", { name: "Recent Activity" }) });
    await activity.locator(".job-row .job-phase", { hasText: "Failed" }).waitFor({ timeout: 60_000 });
    assert.ok((await activity.innerText()).includes("This video has already been imported to this project."));
    assert.deepEqual(entries(join(project.path, "Original")), [local.video.storedFileName]);
    assert.equal((await call("projects_get", { id: target.id })).videos.length, 1);
  });

  test("a file the local import refuses is refused before upload, with the same message", async () => {
    const { page } = browser;
    const notes = join(media, "notes.txt");
    writeFileSync(notes, "not a video");
    const target = await call("projects_create", { name: "Refusals" });
    await page.goto(`${app.origin}/projects/${target.id}/import`);
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: /Drop videos here or click to browse/ }).click();
    await (await chooser).setFiles(notes);
    const local = await call("video_import_validate", { sourcePath: notes });
    assert.equal(local.valid, false);
    await page.getByRole("alert").filter({ hasText: local.errorMessage }).waitFor();
    assert.equal((await call("projects_get", { id: target.id })).videos.length, 0);
  });

  test("cancelling mid-upload keeps no file and no record", async () => {
    const { page } = browser;
    const big = join(media, "long recording.mp4");
    makeClip(big, 2, { size: "64x64", rate: 5 });
    truncateSync(big, 3 * 1024 ** 3);
    const target = await call("projects_create", { name: "Cancelled" });
    await page.goto(`${app.origin}/projects/${target.id}/import`);
    await page.locator(".page-description", { hasText: "Add source videos to" }).waitFor();
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: /Drop videos here or click to browse/ }).click();
    await (await chooser).setFiles(big);
    await page.waitForFunction(() => {
      const bar = document.querySelector(".job-row .progress");
      return bar && Number(bar.getAttribute("aria-valuenow")) >= 1;
    }, undefined, { timeout: 60_000 });
    const original = join((await call("projects_get", { id: target.id })).path, "Original");
    assert.equal(entries(original).length, 1, "a hidden partial copy while it runs");
    await page.getByRole("button", { name: "Cancel import" }).click();
    const activity = page.locator("section", { has: page.getByRole("heading", { name: "Recent Activity" }) });
    await activity.locator(".job-row .job-phase", { hasText: "Cancelled" }).waitFor();
    // The back end notices the ended request within moments and removes its partial copy.
    const deadline = Date.now() + 10_000;
    while (entries(original).length > 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(entries(original), []);
    assert.equal((await call("projects_get", { id: target.id })).videos.length, 0);
  });

  test("a connection that breaks off mid-body keeps no file and no record", async () => {
    const target = await call("projects_create", { name: "Broken" });
    const input = { projectId: target.id, fileName: "cut.mp4", jobId: crypto.randomUUID(), autoProcess: false };
    const url = new URL(`${app.origin}/upload/video_import_upload`);
    url.searchParams.set("args", JSON.stringify({ input }));
    const announced = 64 * 1024 * 1024;
    const progressed = firstBytes(app, input.jobId);
    const upload = request(url, {
      method: "POST",
      headers: { "X-Vantora-Token": app.token, "Content-Length": String(announced), "Content-Type": "application/octet-stream" },
    });
    upload.on("error", () => {});
    upload.write(Buffer.alloc(8 * 1024 * 1024, 7));
    await progressed;
    upload.destroy();

    const project = await call("projects_get", { id: target.id });
    const original = join(project.path, "Original");
    const deadline = Date.now() + 10_000;
    while (entries(original).length > 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(entries(original), []);
    assert.equal((await call("projects_get", { id: target.id })).videos.length, 0);
  });

  test("the in-page chooser opens a project folder and picks a background image, inside the home folder only", async () => {
    const { page } = browser;
    // What the chooser may show, and a way out of the home folder it must not offer.
    mkdirSync(join(app.home, "Pictures"), { recursive: true });
    execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=teal:s=64x64", "-frames:v", "1", join(app.home, "Pictures", "sky.png")]);
    writeFileSync(join(app.home, "Pictures", "notes.txt"), "not an image");
    symlinkSync("/etc", join(app.home, "Pictures", "system"));
    const uploads = (await call("projects_list")).find((p) => p.name === "Uploads");

    await page.goto(`${app.origin}/projects`);
    await page.getByRole("button", { name: "Open Folder" }).click();
    const chooser = page.getByRole("dialog", { name: "Open Project Folder" });
    await chooser.waitFor();
    const field = chooser.getByLabel("Folder", { exact: true });
    // A folder outside is refused, whether typed or reached through a link.
    await field.fill("/etc");
    await field.press("Enter");
    await chooser.getByText("Only folders inside your home folder or the workspace can be opened here.").waitFor();
    await field.fill(join(app.home, "Pictures"));
    await field.press("Enter");
    await chooser.getByRole("list", { name: /^Contents of / }).waitFor();
    // Its only folder is the link out of the home folder: not offered.
    await chooser.getByText("No folders here").waitFor();
    assert.equal(await chooser.locator(".folder-chooser-entry").count(), 0);
    await field.fill(uploads.path);
    await field.press("Enter");
    await chooser.getByRole("button", { name: "Original" }).waitFor();
    await page.screenshot({ path: join(resultsDir, "browser-folder-chooser.png") });
    await chooser.getByRole("button", { name: "Choose This Folder" }).click();
    await page.locator(".info-bar-active", { hasText: "Active: Uploads" }).waitFor();

    const video = (await call("projects_get", { id: uploads.id })).videos[0];
    await page.goto(`${app.origin}/studio?projectId=${uploads.id}&videoId=${video.id}`);
    await page.getByRole("button", { name: "Import image" }).click();
    const images = page.getByRole("dialog", { name: "Choose background image" });
    await images.getByRole("button", { name: "Pictures" }).click();
    await images.getByRole("button", { name: "sky.png" }).waitFor();
    // Images only, and no link out.
    assert.deepEqual((await images.locator(".folder-chooser-entry").allInnerTexts()).map((t) => t.trim()), ["sky.png"]);
    await images.getByRole("button", { name: "sky.png" }).click();
    await images.getByRole("button", { name: "Choose Image" }).click();
    await page.locator(".image-field-name", { hasText: "sky.png" }).waitFor();

    // The command itself lists nothing outside the home folder and the workspace.
    const outside = await app.call("folders_list", { input: { path: "/", images: true } });
    assert.equal(outside.status, 400);
    assert.equal(outside.body.code, "FOLDER_NOT_ALLOWED");
    const home = await call("folders_list", { path: null, images: true });
    assert.deepEqual(home.roots.map((r) => r.label), ["Home"]);
    assert.ok(home.folders.includes("Pictures"), JSON.stringify(home));
  });

  test("a result is saved through the browser as an attachment under the name asked for", async () => {
    const { page } = browser;
    const uploads = (await call("projects_list")).find((p) => p.name === "Uploads");
    const video = (await call("projects_get", { id: uploads.id })).videos[0];
    const stored = join(uploads.path, video.relativePath);
    await page.goto(`${app.origin}/projects`);
    const download = page.waitForEvent("download");
    await page.evaluate(([path]) => {
      const link = document.createElement("a");
      link.href = `${window.__VANTORA__.assetUrl(path)}&download=${encodeURIComponent("Short 1 — final.mp4")}`;
      link.download = "Short 1 — final.mp4";
      document.body.append(link);
      link.click();
      link.remove();
    }, [stored]);
    const saved = await download;
    assert.equal(saved.suggestedFilename(), "Short 1 — final.mp4");
    assert.equal(sha256(await saved.path()), sha256(stored));

    // Only what the page may show can be downloaded.
    const refused = await fetch(`${app.origin}/asset?path=${encodeURIComponent("/etc/hostname")}&download=x`, { headers: { "X-Vantora-Token": app.token } });
    assert.equal(refused.status, 403);
  });
});

describe("uploads at once, and a stop during one", () => {
  let media;

  before(() => {
    media = tempDir("upload-stop");
  });

  after(() => rmSync(media, { recursive: true, force: true }));

  test("two uploads into one project at the same time both land, each whole", async () => {
    const app = await startDesktop({ env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined } });
    try {
      const first = join(media, "first.mp4");
      const second = join(media, "second.mp4");
      makeClip(first, 20, { size: "320x180", rate: 15 });
      makeClip(second, 12, { size: "160x90", rate: 10 });
      const project = (await app.call("projects_create", { input: { name: "Both" } })).body;
      const input = (fileName) => ({ projectId: project.id, fileName, jobId: crypto.randomUUID(), autoProcess: false });
      const replies = await Promise.all([uploadFile(app, input("first.mp4"), first), uploadFile(app, input("second.mp4"), second)]);
      assert.deepEqual(replies.map((r) => r.status), [200, 200], JSON.stringify(replies.map((r) => r.body)));
      const stored = (await app.call("projects_get", { input: { id: project.id } })).body;
      assert.deepEqual(stored.videos.map((v) => v.originalFileName).sort(), ["first.mp4", "second.mp4"]);
      for (const [name, path] of [["first.mp4", first], ["second.mp4", second]]) {
        const video = stored.videos.find((v) => v.originalFileName === name);
        assert.equal(video.fileHash, sha256(path));
        assert.equal(sha256(join(stored.path, video.relativePath)), sha256(path));
      }
      assert.deepEqual(entries(join(stored.path, "Original")), ["first.mp4", "second.mp4"]);
    } finally {
      await app.stop();
    }
  });

  test("stopping the program mid-upload keeps no file and no record and exits 0", async () => {
    const app = await startDesktop({ env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined } });
    const big = join(media, "long.mp4");
    makeClip(big, 2, { size: "64x64", rate: 5 });
    truncateSync(big, 3 * 1024 ** 3);
    const project = (await app.call("projects_create", { input: { name: "Stopped" } })).body;
    const jobId = crypto.randomUUID();
    const started = firstBytes(app, jobId);
    uploadFile(app, { projectId: project.id, fileName: "long.mp4", jobId, autoProcess: false }, big).catch(() => {});
    await started;
    app.child.kill("SIGTERM");
    const result = await Promise.race([app.exited, new Promise((r) => setTimeout(() => r("still running after 10 s"), 10_000))]);
    assert.deepEqual(result, { code: 0, signal: null }, app.stderr());
    const original = join(project.path, "Original");
    assert.deepEqual(entries(original), []);
    const record = JSON.parse(readFileSync(join(project.path, "project.json"), "utf8"));
    assert.deepEqual(record.videos, []);
    await app.stop();
  });
});
