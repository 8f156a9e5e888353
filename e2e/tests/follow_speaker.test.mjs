// "Follow speaker" in the Shorts Studio, in Debian's chromium against `vantora-desktop --serve`:
// a face photo slides across a landscape clip (real FFmpeg), the user picks the fit and generates,
// and the phone preview shows the same moving crop as the rendered file, frame for frame.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { copyFileSync, existsSync, linkSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";

import { desktopBin, resultsDir, startDesktop, tempDir } from "../lib/app.mjs";
import { openBrowser } from "../lib/browser.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const photo = join(repo, "tests/fixtures/faces_group.jpg");
const faceModel = join(dirname(desktopBin), "models/seeta_fd_frontal_v1.0.bin");
const CLIP_SECONDS = 12;
const LONG = 600_000;
/** Side of the grey thumbnails compared: 9:16. */
const THUMB = { width: 54, height: 96 };

/** 12 s at 960×540: the photo at half size slides to the right edge and back. */
function makeFaceClip(dir) {
  const out = join(dir, "Talk on stage.mp4");
  execFileSync("ffmpeg", [
    "-hide_banner", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", `color=c=0x3c4650:s=960x540:r=10:d=${CLIP_SECONDS}`,
    "-loop", "1", "-framerate", "10", "-i", photo,
    "-filter_complex", `[1:v]scale=275:-2[p];[0:v][p]overlay=x='685*(1-abs(1-t/${CLIP_SECONDS / 2}))':y=96,format=yuv420p[v]`,
    "-map", "[v]", "-t", String(CLIP_SECONDS), "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", out,
  ]);
  return out;
}

/** The program in a folder of its own with the face model beside it, where it looks first. */
function installProgram(dir) {
  mkdirSync(join(dir, "models"), { recursive: true });
  const bin = join(dir, "vantora-desktop");
  try {
    linkSync(desktopBin, bin);
  } catch {
    copyFileSync(desktopBin, bin);
  }
  copyFileSync(faceModel, join(dir, "models/seeta_fd_frontal_v1.0.bin"));
  return bin;
}

/** A picture (file or one video frame at `seconds`) as THUMB grey bytes, after an optional filter. */
function greyThumb(input, { seconds = null, filter = null } = {}) {
  const args = ["-hide_banner", "-loglevel", "error"];
  if (seconds !== null) args.push("-ss", seconds.toFixed(3));
  args.push("-i", input, "-frames:v", "1", "-vf", `${filter ? `${filter},` : ""}scale=${THUMB.width}:${THUMB.height},format=gray`);
  args.push("-f", "rawvideo", "pipe:1");
  return execFileSync("ffmpeg", args);
}

/** Mean absolute difference of two thumbs, leaving out a margin (the phone's rounded corners). */
function difference(a, b) {
  let sum = 0;
  let n = 0;
  for (let y = 8; y < THUMB.height - 8; y++) {
    for (let x = 4; x < THUMB.width - 4; x++) {
      const i = y * THUMB.width + x;
      sum += Math.abs(a[i] - b[i]);
      n++;
    }
  }
  return sum / n;
}

describe("Follow speaker", () => {
  let work;
  let app;
  let browser;
  let projectId;
  let videoId;
  let clip;

  const call = async (command, input) => {
    const reply = await app.call(command, input === undefined ? undefined : { input });
    assert.equal(reply.status, 200, `${command}: ${JSON.stringify(reply.body)}`);
    return reply.body;
  };

  before(async () => {
    assert.ok(existsSync(faceModel), `${faceModel} is missing: build the program first`);
    work = tempDir("follow");
    clip = makeFaceClip(work);
    mkdirSync(join(work, "app"));
    const bin = installProgram(join(work, "app"));
    app = await startDesktop({ bin, env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined } });
    browser = await openBrowser();
    mkdirSync(resultsDir, { recursive: true });
    projectId = (await call("projects_create", { name: "Follow speaker journey" })).id;
    const video = await call("video_import_file", {
      projectId,
      sourcePath: clip,
      jobId: randomUUID(),
      durationSeconds: null,
      maxFileSizeBytes: null,
      autoProcess: false,
      skipHash: true,
    });
    videoId = video.id;
  });

  after(async () => {
    await browser?.close();
    const exit = await app?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
    assert.deepEqual(exit, { code: 0, signal: null }, `the app should end cleanly:\n${app?.stderr()}`);
  });

  test("choose Follow speaker, generate, and the preview crops as the file does", { timeout: LONG }, async (t) => {
    const { page } = browser;
    await page.goto(`${app.url}`);
    await page.goto(`${app.origin}/studio?projectId=${projectId}&videoId=${videoId}`);
    await page.locator("video.source-video").waitFor();

    const follow = page.locator(".fit-option", { hasText: "Follow speaker" });
    await follow.click();
    assert.equal(await follow.getAttribute("aria-pressed"), "true");
    assert.equal(await follow.locator(".fit-description").textContent(), "Keeps the speaker's face in frame, like a camera operator");
    await page.getByRole("switch", { name: "Auto speech captions" }).click();
    await page.getByRole("button", { name: "Continue" }).click();
    await page.locator("section.shorts-banner .shorts-banner-title", { hasText: "Shorts ready" }).waitFor({ timeout: LONG - 60_000 });

    const [short] = (await call("shorts_list", { projectId, videoId })).entries;
    assert.equal(short.renderConfig.videoFit, "track");
    assert.ok(short.cropPath, `the short has a crop path:\n${app.stderr()}`);
    const xs = short.cropPath.points.map((p) => p.x);
    assert.ok(Math.max(...xs) - Math.min(...xs) > 200, `the crop follows the face: ${JSON.stringify(short.cropPath.points)}`);

    await page.getByRole("button", { name: "Short #1", exact: true }).click();
    const video = page.locator("video.phone-video");
    await video.evaluate((v) => v.pause());
    assert.equal(await video.getAttribute("class"), "phone-video phone-video-tracked");

    const seen = [];
    for (const offset of [1, 6, 11]) {
      await page.evaluate((to) => {
        const slider = document.querySelector('input[aria-label="Position in the short"]');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(slider, String(to));
        slider.dispatchEvent(new Event("input", { bubbles: true }));
      }, offset);
      await page.waitForFunction(
        (to) => {
          const v = document.querySelector("video.phone-video");
          return v && !v.seeking && v.readyState >= 2 && Math.abs(v.currentTime - to) < 0.06;
        },
        offset,
        { timeout: 30_000 },
      );
      await page.waitForTimeout(300);
      const shot = join(work, `preview_${offset}.png`);
      await page.locator(".phone-screen").screenshot({ path: shot });
      const preview = greyThumb(shot);
      const file = greyThumb(short.absolutePath, { seconds: offset });
      const centre = greyThumb(clip, { seconds: offset, filter: "crop=ih*9/16:ih" });
      seen.push({ offset, cropX: Number(await video.getAttribute("data-crop-x")), file: difference(preview, file), centre: difference(preview, centre) });
    }
    t.diagnostic(`preview against the file and against a centre crop: ${JSON.stringify(seen)}`);
    await page.screenshot({ path: join(resultsDir, "studio-follow-speaker.png") });
    for (const s of seen) {
      assert.ok(s.file < 12 && s.file < s.centre / 2, `the preview shows what the file holds, not a centre crop: ${JSON.stringify(seen)}`);
    }
    assert.ok(seen[1].cropX - seen[0].cropX > 200, `the preview's crop moves with the face: ${JSON.stringify(seen)}`);
  });
});
