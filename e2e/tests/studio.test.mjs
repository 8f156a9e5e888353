// The Shorts Studio in Debian's chromium against `vantora-desktop --serve`: real FFmpeg cuts and
// renders a clip with espeak-ng speech, and the stand-in whisper-cli (tests/fakes) "hears" the
// phrases. A user picks a style, generates, watches the shorts arrive, edits one and downloads it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { copyFileSync, existsSync, linkSync, mkdirSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";

import { desktopBin, resultsDir, startDesktop, tempDir } from "../lib/app.mjs";
import { openBrowser } from "../lib/browser.mjs";

/** The stand-in speech tool CMake builds beside the tests (target whisper_cli_fake). */
const fakeWhisper = process.env.VANTORA_FAKE_WHISPER_CLI ?? join(dirname(desktopBin), "tests/fakes/whisper/whisper-cli");

const PHRASES = ["hello world", "this is our test", "shorts appear here", "one more phrase"];
const CLIP_SECONDS = 60;
/** Generation, re-renders and the save all run real FFmpeg on a 1080×1920 frame. */
const LONG = 600_000;

/** 60 s of testsrc2 with a spoken phrase every 7 s from 2 s on, so both 30 s windows have speech. */
function makeSpeechClip(dir) {
  const args = ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", `testsrc2=size=320x180:rate=10:duration=${CLIP_SECONDS}`];
  args.push("-f", "lavfi", "-i", `anullsrc=r=22050:cl=mono:d=${CLIP_SECONDS}`);
  let graph = "";
  let mix = "[1:a]";
  const starts = [2, 9, 16, 23, 32, 39, 46, 53];
  starts.forEach((start, i) => {
    const wav = join(dir, `phrase_${i}.wav`);
    execFileSync("espeak-ng", ["-w", wav, PHRASES[i % PHRASES.length]]);
    args.push("-i", wav);
    graph += `[${i + 2}:a]adelay=${start * 1000}:all=1[p${i}];`;
    mix += `[p${i}]`;
  });
  graph += `${mix}amix=inputs=${starts.length + 1}:duration=first:normalize=0[a]`;
  const out = join(dir, "Interview take 1.mp4");
  args.push("-filter_complex", graph, "-map", "0:v", "-map", "[a]", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p");
  args.push("-c:a", "aac", "-t", String(CLIP_SECONDS), out);
  execFileSync("ffmpeg", args);
  return out;
}

/** A 12-second 320×180 clip with a tone: one short per run, so each ratio renders quickly. */
function makeShortClip(dir, name) {
  const out = join(dir, name);
  execFileSync("ffmpeg", [
    "-hide_banner", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=10:duration=12",
    "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=22050:duration=12",
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", out,
  ]);
  return out;
}

/** Goes to `path` inside the page, as a link would: the page (and its shorts jobs) stays loaded. */
async function navigateInPage(page, path) {
  await page.evaluate((to) => {
    window.history.pushState(null, "", to);
    window.dispatchEvent(new PopStateEvent("popstate"));
  }, path);
  await page.waitForURL((u) => `${u.pathname}${u.search}` === path);
}

/** Where an element sits inside the phone screen, in fractions of the screen. */
async function placeOnScreen(page, selector) {
  const screen = await page.locator(".phone-screen").boundingBox();
  const box = await page.locator(selector).boundingBox();
  const round = (v) => Math.round(v * 1000) / 1000;
  return {
    x: round((box.x - screen.x) / screen.width),
    y: round((box.y - screen.y) / screen.height),
    width: round(box.width / screen.width),
    height: round(box.height / screen.height),
  };
}

/**
 * A copy of the program in a folder of its own, whose binaries/whisper and models hold the
 * stand-in tool and a "model" with the script of what it hears: the program's own folder is
 * the first place it looks for both.
 */
function installProgram(dir) {
  const bin = join(dir, "vantora-desktop");
  try {
    linkSync(desktopBin, bin);
  } catch {
    copyFileSync(desktopBin, bin);
  }
  execFileSync("chmod", ["+x", bin]);
  mkdirSync(join(dir, "binaries/whisper"), { recursive: true });
  symlinkSync(fakeWhisper, join(dir, "binaries/whisper/whisper-cli"));
  mkdirSync(join(dir, "models"), { recursive: true });
  writeFileSync(join(dir, "models/ggml-base.bin"), Buffer.concat([Buffer.from("lmgg"), Buffer.alloc(60)]));
  writeFileSync(
    join(dir, "models/ggml-base.bin.heard.json"),
    JSON.stringify({ heard: { auto: PHRASES, en: PHRASES }, detected: "en", calls: join(dir, "whisper_calls.jsonl") }),
  );
  return bin;
}

describe("Shorts Studio", () => {
  let work;
  let app;
  let browser;
  let dialogs;
  let projectId;
  let videoId;

  const call = async (command, input) => {
    const reply = await app.call(command, input === undefined ? undefined : { input });
    assert.equal(reply.status, 200, `${command}: ${JSON.stringify(reply.body)}`);
    return reply.body;
  };
  const listShorts = async () => (await call("shorts_list", { projectId, videoId })).entries;
  const studioUrl = () => `${app.origin}/studio?projectId=${projectId}&videoId=${videoId}`;

  before(async () => {
    assert.ok(existsSync(fakeWhisper), `${fakeWhisper} is missing: build the whisper_cli_fake target`);
    work = tempDir("studio");
    const clip = makeSpeechClip(work);
    mkdirSync(join(work, "app"));
    const bin = installProgram(join(work, "app"));
    dialogs = join(work, "dialogs.json");
    writeFileSync(dialogs, "[]");
    app = await startDesktop({
      bin,
      args: ["--serve", "--port", "0", "--automation-dialogs", dialogs],
      env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined },
    });
    browser = await openBrowser();
    mkdirSync(resultsDir, { recursive: true });

    const project = await call("projects_create", { name: "Studio journey" });
    projectId = project.id;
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

  test("without both query keys the Studio asks for an imported video", async () => {
    const { page } = browser;
    await page.goto(app.url);
    await page.goto(`${app.origin}/studio?projectId=${projectId}`);
    await page.getByText("Import a video from Home first.").waitFor();
    assert.equal(await page.locator("h1.page-title").count(), 0);
    await page.getByRole("button", { name: "Go to Home" }).click();
    await page.waitForURL((u) => u.pathname === "/");
  });

  test("a new video: settings in order, nine templates, nothing generated yet", async () => {
    const { page } = browser;
    await page.goto(studioUrl());
    assert.equal(await page.locator("h1.page-title").textContent(), "Shorts Studio");
    assert.equal(await page.locator(".page-description").textContent(), "Pick your style, then generate shorts from the full video");
    await page.locator(".source-chip", { hasText: "Interview take 1.mp4" }).waitFor();
    await page.locator("video.source-video").waitFor();
    assert.deepEqual(
      (await page.locator(".studio-settings .settings-title").allTextContents()).map((t) => t.trim()),
      ["Ratio", "Background", "Short length", "Video fit", "Auto speech captions", "Speech subtitle template"],
    );
    assert.deepEqual(await page.locator(".template-tile-label").allTextContents(), [
      "Bold Center",
      "TikTok Yellow",
      "Outline Pop",
      "Neon Glow",
      "Word Pop",
      "Karaoke",
      "CapCut Box",
      "Minimal",
      "Subtitle Bar",
    ]);
    // Tiles draw their sample in the font the burned captions use: the look-alike the burn draws
    // with on Linux first, then the style's own font.
    const fonts = await page.locator(".template-tile-sample").evaluateAll((els) => els.map((e) => e.style.fontFamily));
    assert.deepEqual(fonts.map((f) => f.split(",").slice(0, 2).map((n) => n.trim().replaceAll('"', "")).join(" / ")), [
      ...Array(6).fill("Vantora Impact / Impact"), ...Array(3).fill("Vantora Arial / Arial"),
    ]);
    assert.equal(await page.locator(".shorts-section .badge").textContent(), "0 clips");
    await page.getByRole("button", { name: "UR", exact: true }).click();
    await page.getByText("Urdu script · needs internet if speech is English").waitFor();
    assert.equal(
      await page.locator(".template-tile-sample").first().evaluate((e) => e.style.fontFamily),
      '"Vantora Urdu Typesetting", "Urdu Typesetting", sans-serif',
    );
    // The program serves the Debian faces, so the page really draws Nastaliq and Devanagari.
    const loaded = await page.evaluate(async () =>
      Promise.all(
        ['700 20px "Vantora Urdu Typesetting"', '700 20px "Vantora Nirmala UI"', '700 20px "Vantora Impact"'].map(
          async (font) => (await document.fonts.load(font, "آ अ A")).length,
        ),
      ),
    );
    assert.deepEqual(loaded, [1, 1, 1]);
    await page.getByRole("button", { name: "EN", exact: true }).click();
    await page.screenshot({ path: join(resultsDir, "studio-new-video.png"), fullPage: true });
  });

  test("Karaoke at 9:16: shorts arrive one by one under a background banner", { timeout: LONG }, async () => {
    const { page } = browser;
    await page.goto(studioUrl());
    await page.locator("video.source-video").waitFor();
    await page.getByRole("button", { name: "Karaoke", exact: true }).click();
    await page.getByRole("button", { name: "9:16", exact: true }).click();
    assert.equal(await page.getByRole("button", { name: "Karaoke", exact: true }).getAttribute("aria-pressed"), "true");
    await page.getByRole("button", { name: "Continue" }).click();

    const banner = page.locator("section.shorts-banner");
    await banner.locator(".shorts-banner-title", { hasText: "Making shorts in background…" }).waitFor();
    assert.equal(await page.locator(".studio-continue").textContent(), "Making shorts…");
    assert.ok(await page.locator(".studio-continue").isDisabled());

    // Watch the cards and the banner together until the job is done, from inside the page, so a
    // state that lasts a single frame is not missed between polls.
    await page.evaluate(() => {
      const seen = (window.__studio = { states: [], messages: [], percents: [] });
      const look = () => {
        const cards = document.querySelectorAll(".short-card[data-short-id]").length;
        const title = document.querySelector(".shorts-banner-title")?.textContent ?? "";
        const last = seen.states[seen.states.length - 1];
        if (!last || last.cards !== cards || last.title !== title) seen.states.push({ cards, title });
        const message = document.querySelector(".shorts-banner-message")?.textContent ?? "";
        if (message && seen.messages[seen.messages.length - 1] !== message) seen.messages.push(message);
        const bar = document.querySelector(".shorts-banner-progress");
        const value = bar ? Number(bar.getAttribute("aria-valuenow")) : null;
        if (value !== null && seen.percents[seen.percents.length - 1] !== value) seen.percents.push(value);
      };
      look();
      new MutationObserver(look).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    });
    await banner
      .locator(".shorts-banner-title", { hasText: /^(Shorts ready|Shorts generation failed)$/ })
      .waitFor({ timeout: LONG - 60_000 })
      .catch(() => assert.fail(`generation did not finish\n${app.stderr()}`));
    const { states: seen, messages, percents } = await page.evaluate(() => window.__studio);
    assert.equal(seen.at(-1).title, "Shorts ready", app.stderr());
    assert.ok(
      seen.some((s) => s.cards === 1 && s.title === "Making shorts in background…"),
      `a short should show while the rest is still being made: ${JSON.stringify(seen)}`,
    );
    // While they render the banner says which shorts and how far, and its bar never goes back.
    assert.ok(messages.some((m) => /^Rendering shorts? [0-9]+( and [0-9]+)? of 2… [0-9]+%/.test(m)), `banner messages: ${JSON.stringify(messages)}`);
    assert.deepEqual(percents, [...percents].sort((a, b) => a - b), `banner figures: ${percents}`);
    assert.equal(await banner.locator(".shorts-banner-message").textContent(), "Done — 2 shorts ready");
    assert.equal(await page.locator(".shorts-section .badge").textContent(), "2 clips");
    assert.equal(await page.getByRole("link", { name: "View in Studio" }).getAttribute("href"), `/studio?projectId=${projectId}&videoId=${videoId}`);

    const first = page.locator('.short-card[data-clip-index="0"]');
    assert.equal(await first.locator(".short-card-index").textContent(), "#1");
    assert.match(await first.locator(".score-badge").textContent(), /^(🔥 Hot|Good|OK) · \d+$/);
    assert.equal(await first.locator(".short-card-span").textContent(), "30s · 0s–30s");
    assert.equal(await page.locator('.short-card[data-clip-index="1"] .short-card-span').textContent(), "30s · 30s–60s");
    const stored = await listShorts();
    assert.deepEqual(stored.map((s) => s.captionStyle), ["karaoke", "karaoke"]);
    assert.ok(stored.every((s) => s.captions.length > 0), "both shorts have speech captions");

    // The banner follows the user to other screens and links back.
    await page.locator('a.nav-entry[data-nav="projects"]').click();
    await banner.locator(".shorts-banner-title", { hasText: "Shorts ready" }).waitFor();
    await page.getByRole("link", { name: "View in Studio" }).click();
    await page.waitForURL((u) => u.pathname === "/studio" && u.searchParams.get("videoId") === videoId);
    await page.locator('.short-card[data-clip-index="1"]').waitFor();
  });

  test("a selected short plays its span on the phone with the spoken caption", { timeout: LONG }, async () => {
    const { page } = browser;
    await page.goto(studioUrl());
    await page.getByRole("button", { name: "Short #1", exact: true }).click();
    const video = page.locator("video.phone-video");
    await page.waitForFunction(() => {
      const v = document.querySelector("video.phone-video");
      return v && !v.paused && v.currentTime > 2.2;
    }, null, { timeout: 30_000 });
    assert.equal(await page.locator(".preview-caption").textContent(), "Short #1 — phone preview, exactly how viewers will see it");
    // Karaoke keeps the spoken case; some line of the first short is on screen while it plays.
    await page.locator(".caption-overlay .caption-text").waitFor({ timeout: 15_000 });
    const caption = (await page.locator(".caption-overlay .caption-text").textContent()).trim();
    const heardWords = new Set(PHRASES.join(" ").split(" "));
    assert.ok(caption !== "" && caption.split(/\s+/).every((w) => heardWords.has(w)), `caption on the phone: ${caption}`);
    assert.equal(caption, caption.toLowerCase(), "karaoke keeps the case");
    assert.equal(await page.locator(".player-button").getAttribute("aria-label"), "Pause");
    assert.equal(await page.locator(".player-button").textContent(), "❚❚");
    await page.screenshot({ path: join(resultsDir, "studio-shorts-playing.png") });
    assert.ok((await video.evaluate((v) => v.currentTime)) < 30, "playback stays inside the first short's span");
  });

  test("overlay text, a caption fix and a caption move, then a download that waits for the move", { timeout: LONG * 2 }, async () => {
    const { page } = browser;
    await page.goto(studioUrl());
    await page.getByRole("button", { name: "Short #1", exact: true }).click();
    await page.locator("video.phone-video").evaluate((v) => v.pause());

    // Your text
    const textInput = page.getByRole("textbox", { name: "Text on top of the short" });
    await textInput.fill("Follow Me");
    await page.getByRole("button", { name: "Apply text to video" }).click();
    await page.getByText("Text applied to video!").waitFor({ timeout: LONG });
    let short = (await listShorts())[0];
    assert.equal(short.overlayText, "Follow Me");
    assert.equal(await page.locator('.short-card[data-clip-index="0"] .short-card-text').textContent(), "Follow Me");
    assert.match(await page.locator('.short-card[data-clip-index="0"] video').getAttribute("src"), /&v=1#t=0\.5$/);

    // Speech captions: one line reworded, one blanked (not sent).
    const rows = page.locator(".caption-row-input");
    const lineCount = await rows.count();
    assert.ok(lineCount >= 2, `first short has ${lineCount} caption lines`);
    assert.match(await page.locator(".caption-row-time").first().textContent(), /^\d+:\d\d–\d+:\d\d$/);
    await rows.nth(0).fill("Hello edited world");
    await rows.nth(1).fill("   ");
    await page.getByRole("button", { name: "Apply captions to video" }).click();
    await page.getByRole("button", { name: "Re-rendering short…" }).waitFor();
    await page.getByText("Captions updated — video re-rendered.").waitFor({ timeout: LONG });
    short = (await listShorts())[0];
    assert.equal(short.captions.length, lineCount - 1);
    assert.equal(short.captions[0].text, "Hello edited world");
    assert.match(short.fileName, /^short_001_edit_\d+\.mp4$/);
    assert.equal(await page.locator(".caption-row-input").count(), lineCount - 1);

    // Drag the caption to the far left of the phone.
    const overlay = page.locator(".caption-overlay");
    // Editing the caption rows scrolled the page; the pointer only reaches what is on screen.
    await overlay.scrollIntoViewIfNeeded();
    const screen = await page.locator(".phone-screen").boundingBox();
    const box = await overlay.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(screen.x + 40, box.y + box.height / 2, { steps: 6 });
    await page.mouse.move(screen.x - 80, box.y + box.height / 2, { steps: 6 });
    await page.mouse.up();
    // At the left edge the caption stays whole inside the frame, as it will in the burned short:
    // its centre stops at 8 % or, for a wider caption, half its widest line in.
    const spot = Number(await overlay.getAttribute("data-x"));
    assert.ok(spot >= 8 && spot < 50, `caption centre at ${spot} %`);
    const edge = await overlay.locator(".caption-text, .caption-hint").first().boundingBox();
    assert.ok(edge.x >= screen.x - 0.5, `caption starts at ${edge.x}, the screen at ${screen.x}`);
    await page.getByRole("button", { name: "Apply caption position" }).click();
    await page.getByText("Saved. This short is updating for download — others keep making.").waitFor({ timeout: 60_000 });
    const saved = (await listShorts())[0];
    assert.ok(Math.abs(saved.renderConfig.captionPosX - spot) < 0.01, `stored ${saved.renderConfig.captionPosX}, shown ${spot}`);

    // Download while the move is still being burned: the button waits, then saves the new file.
    const target = join(work, "saved", "my short.mp4");
    mkdirSync(dirname(target), { recursive: true });
    writeFileSync(dialogs, JSON.stringify([{ dialog: "save", path: target }]));
    const download = page.locator('.short-card[data-clip-index="0"] .short-card-download');
    const burning = (await download.textContent()) === "Updating captions…";
    await download.click();
    await page.getByText("This short is ready to download with your caption spot.").waitFor({ timeout: LONG });
    await page.locator('.short-card[data-clip-index="0"] .short-card-note', { hasText: "Saved" }).waitFor({ timeout: 60_000 });
    const moved = (await listShorts())[0];
    assert.notEqual(moved.fileName, short.fileName, "the move re-rendered the short under a new name");
    assert.ok(existsSync(target), "the save dialog's path holds the short");
    assert.ok(statSync(target).size > 0);
    if (burning) {
      assert.ok(readFileSync(target).equals(readFileSync(moved.absolutePath)), "the download waited for the re-rendered file");
    }
    assert.equal(await download.textContent(), "Download");
    assert.equal(JSON.parse(readFileSync(dialogs, "utf8")).length, 0, "the save dialog took its answer");
    await page.screenshot({ path: join(resultsDir, "studio-edited.png"), fullPage: true });
  });

  test("each ratio and background is previewed as rendered; after a run the list is the catalog", { timeout: LONG * 2 }, async () => {
    const { page } = browser;
    const clip = makeShortClip(work, "Square take.mp4");
    const picture = join(work, "bg.png");
    execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360", "-frames:v", "1", picture]);
    const imported = await call("video_import_file", {
      projectId, sourcePath: clip, jobId: randomUUID(), durationSeconds: null, maxFileSizeBytes: null, autoProcess: false, skipHash: true,
    });
    const url = `/studio?projectId=${projectId}&videoId=${imported.id}`;
    const banner = page.locator("section.shorts-banner");
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.goto(`${app.origin}${url}`);
    await page.locator("video.source-video").waitFor();

    // 1:1 on a solid colour.
    await page.getByRole("button", { name: "1:1", exact: true }).click();
    await page.getByRole("button", { name: "Solid color", exact: true }).click();
    await page.getByLabel("Background color").fill("#2a6f97");
    await page.getByRole("button", { name: "Continue" }).click();
    await banner.locator(".shorts-banner-title", { hasText: "Shorts ready" }).waitFor({ timeout: LONG });
    await page.getByRole("button", { name: "Short #1", exact: true }).click();
    await page.locator("video.phone-video").evaluate((v) => v.pause());
    const screen = await page.locator(".phone-screen").boundingBox();
    assert.ok(Math.abs(screen.width - screen.height) < 1, `a square screen, ${screen.width}×${screen.height}`);
    assert.equal(await page.locator(".phone-screen").getAttribute("data-backdrop"), "color");
    assert.equal(await page.locator(".phone-screen").evaluate((e) => getComputedStyle(e).backgroundColor), "rgb(42, 111, 151)");
    // A 16:9 video padded into the square: the full width, 9/16 of the height, in the middle.
    assert.deepEqual(await placeOnScreen(page, "video.phone-video"), { x: 0, y: 0.219, width: 1, height: 0.563 });
    // Captions at the burn's size for a 1080-unit-high frame: Bold Center is 70 units.
    const fontSize = await page.locator(".caption-measure .caption-text").first().evaluate((e) => parseFloat(getComputedStyle(e).fontSize));
    assert.ok(Math.abs(fontSize - (70 * screen.height) / 1080) < 0.1, `caption font ${fontSize}px`);
    assert.equal(await page.locator(".preview-caption").textContent(), "Short #1 — phone preview, exactly how viewers will see it");
    // Moved as far left as it goes, the caption stays whole inside the square.
    // A caption line on screen (picking its row shows its moment), moved as far left as it goes.
    await page.locator(".caption-row-input").first().click();
    await page.locator(".caption-overlay .caption-text").waitFor();
    await page.locator(".caption-overlay").focus();
    for (let i = 0; i < 12; i++) await page.keyboard.press("Shift+ArrowLeft");
    const caption = await page.locator(".caption-overlay .caption-text").boundingBox();
    assert.ok(caption.x >= screen.x - 0.5, `caption from ${caption.x}, screen from ${screen.x}`);
    await page.locator(".phone").evaluate((e) => e.scrollIntoView({ block: "center" }));
    await page.screenshot({ path: join(resultsDir, "studio-1x1-color.png") });

    // Trying 16:9 on a picture: the preview follows and says it is not the file yet.
    writeFileSync(dialogs, JSON.stringify([{ dialog: "open", paths: [picture] }]));
    await page.getByRole("button", { name: "16:9", exact: true }).click();
    await page.getByRole("button", { name: "Import image", exact: true }).click();
    await page.locator(".phone-screen[data-backdrop=image]").waitFor();
    const wide = await page.locator(".phone-screen").boundingBox();
    assert.ok(Math.abs(wide.width / wide.height - 16 / 9) < 0.01, `a 16:9 screen, ${wide.width}×${wide.height}`);
    // The wider phone still fits inside its card.
    const [phoneBox, cardBox] = [await page.locator(".phone").boundingBox(), await page.locator(".preview-card").boundingBox()];
    assert.ok(phoneBox.x >= cardBox.x && phoneBox.x + phoneBox.width <= cardBox.x + cardBox.width, `phone ${JSON.stringify(phoneBox)} in card ${JSON.stringify(cardBox)}`);
    assert.equal(await page.locator(".preview-caption").textContent(), "Short #1 — phone preview with your new settings, not yet made");
    assert.equal(
      await page.locator(".preview-note").first().textContent(),
      "Trying 16:9 · Image bg.png on this short (made with 1:1 · Solid color #2a6f97). Press Continue to make shorts this way.",
    );
    await page.locator(".phone").evaluate((e) => e.scrollIntoView({ block: "center" }));
    await page.screenshot({ path: join(resultsDir, "studio-16x9-image-trying.png") });

    // Generate it, leave the Studio while it runs and come back: the list is this run's, then the catalog.
    await page.getByRole("button", { name: "Continue" }).click();
    await banner.locator(".shorts-banner-title", { hasText: "Making shorts in background…" }).waitFor();
    await page.locator('a.nav-entry[data-nav="projects"]').click();
    await page.getByRole("link", { name: "View in Studio" }).click();
    await page.waitForURL((u) => u.searchParams.get("videoId") === imported.id);
    await banner.locator(".shorts-banner-title", { hasText: "Shorts ready" }).waitFor({ timeout: LONG });
    const stored = (await call("shorts_list", { projectId, videoId: imported.id })).entries;
    await page.waitForFunction((n) => document.querySelectorAll(".short-card[data-short-id]").length === n, stored.length);
    assert.deepEqual(await page.locator(".short-card[data-short-id]").evaluateAll((els) => els.map((e) => e.dataset.shortId)), stored.map((x) => x.id));
    assert.equal(await page.locator(".shorts-section .badge").textContent(), `${stored.length} clips`);
    assert.equal(stored[0].renderConfig.aspectRatio, "16:9");
    await page.getByRole("button", { name: "Short #1", exact: true }).click();
    await page.locator("video.phone-video").evaluate((v) => v.pause());
    assert.equal(await page.locator(".preview-caption").textContent(), "Short #1 — phone preview, exactly how viewers will see it");
    assert.equal(await page.locator(".phone-screen").getAttribute("data-backdrop"), "image");
    assert.deepEqual(await placeOnScreen(page, "video.phone-video"), { x: 0, y: 0, width: 1, height: 1 });
    await page.locator(".phone").evaluate((e) => e.scrollIntoView({ block: "center" }));
    await page.screenshot({ path: join(resultsDir, "studio-16x9-image.png") });
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test("two generations at once: the banner counts the other, whose shorts still reach its Studio", { timeout: LONG * 2 }, async () => {
    const { page } = browser;
    const ids = [];
    for (const name of ["First take.mp4", "Second take.mp4"]) {
      const clip = makeShortClip(work, name);
      ids.push((await call("video_import_file", {
        projectId, sourcePath: clip, jobId: randomUUID(), durationSeconds: null, maxFileSizeBytes: null, autoProcess: false, skipHash: true,
      })).id);
    }
    const studio = (id) => `/studio?projectId=${projectId}&videoId=${id}`;
    const banner = page.locator("section.shorts-banner");
    await page.goto(`${app.origin}${studio(ids[0])}`);
    await page.locator("video.source-video").waitFor();
    await page.getByRole("button", { name: "Continue" }).click();
    await navigateInPage(page, studio(ids[1]));
    await page.locator("video.source-video").waitFor();
    await page.getByRole("button", { name: "Continue" }).click();
    // The first one renders for seconds yet: the banner shows the second and counts the first.
    const more = banner.locator(".shorts-banner-more");
    await more.waitFor({ timeout: 10_000 });
    assert.equal(await more.textContent(), "+1 more");
    assert.equal(await more.getAttribute("title"), "1 more video is making shorts");
    await page.screenshot({ path: join(resultsDir, "studio-two-generations.png") });
    await navigateInPage(page, studio(ids[0]));
    await page.waitForFunction(() => !document.querySelector(".shorts-banner-generating") && !document.querySelector(".shorts-banner-more"), null, { timeout: LONG });
    for (const videoId of ids) {
      if (videoId !== ids[0]) await navigateInPage(page, studio(videoId));
      const stored = (await call("shorts_list", { projectId, videoId })).entries;
      assert.ok(stored.length > 0, "the generation made a short");
      await page.waitForFunction((n) => document.querySelectorAll(".short-card[data-short-id]").length === n, stored.length);
      assert.deepEqual(await page.locator(".short-card[data-short-id]").evaluateAll((els) => els.map((e) => e.dataset.shortId)), stored.map((x) => x.id));
    }
  });
});
