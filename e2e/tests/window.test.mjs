// The desktop window (GTK + WebKitGTK) on a private Xvfb screen: title, size, native dialogs
// answered through the bridge, and closing on a termination request.
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, test } from "node:test";

import { resultsDir, startDesktop, tempDir } from "../lib/app.mjs";

const TITLE = "Vantora — Local AI Video Studio";
const missingTools = ["Xvfb", "xwininfo", "xdotool"].filter((tool) => spawnSync("sh", ["-c", `command -v ${tool}`]).status !== 0);

/** Starts Xvfb on a free display number (it reports the number through -displayfd). */
async function startXvfb() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  const display = await new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].setEncoding("utf8");
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    xvfb.once("exit", (code) => reject(new Error(`Xvfb ended with code ${code}`)));
  });
  return { display, stop: () => xvfb.kill("SIGTERM") };
}

/** Top-level windows of the screen: {id, title, width, height}; null when the tree changed while it was read. */
function readWindows(display) {
  const run = spawnSync("xwininfo", ["-root", "-tree"], { env: { ...process.env, DISPLAY: display }, encoding: "utf8" });
  if (run.status !== 0) return null;
  const found = [];
  for (const m of run.stdout.matchAll(/^\s+(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)[+-]\d+[+-]\d+\s+\+(-?\d+)\+(-?\d+)/gm)) {
    found.push({ id: m[1], title: m[2], width: Number(m[3]), height: Number(m[4]), x: Number(m[5]), y: Number(m[6]) });
  }
  return found;
}

function windows(display) {
  for (;;) {
    const found = readWindows(display);
    if (found) return found;
  }
}

/** Number of distinct grey levels inside `win` on the screen: 1 while the web view is still blank. */
function greyLevels(display, win) {
  const grab = spawnSync("ffmpeg", ["-loglevel", "error", "-f", "x11grab", "-video_size", `${win.width}x${win.height}`,
    "-draw_mouse", "0", "-i", `${display}+${win.x},${win.y}`, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"], { maxBuffer: 64 << 20 });
  return grab.status === 0 ? new Set(grab.stdout).size : 0;
}

/** Waits until a window titled `title` exists on the screen. */
async function waitForWindow(display, title) {
  for (let i = 0; i < 600; ++i) {
    const match = windows(display).find((w) => w.title === title);
    if (match) return match;
    await sleep(100);
  }
  throw new Error(`no window titled "${title}" appeared; windows: ${JSON.stringify(windows(display))}`);
}

function xdotool(display, ...args) {
  return execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8", timeout: 30_000 }).trim();
}

function isViewable(display, id) {
  const run = spawnSync("xwininfo", ["-id", id], { env: { ...process.env, DISPLAY: display }, encoding: "utf8" });
  return run.status === 0 && run.stdout.includes("Map State: IsViewable");
}

/**
 * Answers the dialog titled `title`: types `typed` into its location field and presses Return,
 * or presses Escape when nothing is to be typed. Resolves with `answer` (the command's reply).
 * Keys are pressed again until the reply comes: a first Return may only take the location
 * field's completion.
 */
async function answerDialog(display, title, answer, typed) {
  const dialog = await waitForWindow(display, title);
  while (!isViewable(display, dialog.id)) await sleep(100);
  // No window manager on this screen: give the dialog the keyboard directly.
  const env = { ...process.env, DISPLAY: display };
  // getwindowfocus fails while the focus is still the pointer root: then it is not the dialog.
  while (Number(spawnSync("xdotool", ["getwindowfocus"], { env, encoding: "utf8" }).stdout) !== Number(dialog.id)) {
    spawnSync("xdotool", ["windowfocus", dialog.id], { env });
    await sleep(100);
  }
  if (typed !== undefined) {
    xdotool(display, "key", "ctrl+l");
    xdotool(display, "type", "--delay", "15", typed);
  }
  const pending = Symbol("pending");
  for (let attempt = 0; attempt < 20; ++attempt) {
    xdotool(display, "key", typed !== undefined ? "Return" : "Escape");
    const got = await Promise.race([answer, sleep(1500).then(() => pending)]);
    if (got !== pending) return got;
  }
  throw new Error(`the dialog "${title}" did not answer`);
}

describe("desktop window", { skip: missingTools.length ? `missing ${missingTools.join(", ")}` : false }, () => {
  let screen;
  let app;
  const work = tempDir("window");

  before(async () => {
    screen = await startXvfb();
    app = await startDesktop({
      args: [],
      // No session bus here: keep the toolkit's settings in memory and skip the accessibility bus.
      env: { DISPLAY: screen.display, WAYLAND_DISPLAY: undefined, GSETTINGS_BACKEND: "memory", NO_AT_BRIDGE: "1" },
    });
  });

  after(async () => {
    if (app && app.child.exitCode === null) await app.stop();
    screen?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  test("opens one 1280 × 800 window titled Vantora — Local AI Video Studio", async () => {
    const win = await waitForWindow(screen.display, TITLE);
    assert.equal(win.width, 1280);
    assert.equal(win.height, 800);
    assert.equal(windows(screen.display).filter((w) => w.title === TITLE).length, 1);
    // The web view paints one flat colour until the page has drawn itself (texts, borders, icons).
    let levels = 0;
    for (let i = 0; i < 240 && levels < 16; ++i) {
      await sleep(500);
      levels = greyLevels(screen.display, win);
    }
    assert.ok(levels >= 16, `the window still looks blank (${levels} grey levels)`);
    // For a person to look at: the frame as the window shows it.
    mkdirSync(resultsDir, { recursive: true });
    spawnSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "1600x1000", "-i", screen.display,
      "-frames:v", "1", join(resultsDir, "window.png")]);
  });

  test("video_import_pick_files shows its dialog and returns the chosen file's absolute path", async () => {
    // ASCII only: xdotool cannot type other letters reliably on a bare X server.
    const file = join(work, "my clip (1).mp4");
    writeFileSync(file, "");
    const answer = app.call("video_import_pick_files");
    assert.deepEqual(await answerDialog(screen.display, "Select Video Files", answer, file), { status: 200, body: [file] });
  });

  test("a cancelled dialog answers null", async () => {
    for (const [command, title] of [
      ["projects_pick_folder", "Open Project Folder"],
      ["shorts_pick_background", "Choose background image"],
    ]) {
      const answer = app.call(command);
      assert.deepEqual(await answerDialog(screen.display, title, answer), { status: 200, body: null }, command);
    }
  });

  test("a termination request closes the window and ends the program cleanly", async () => {
    const answer = app.call("projects_pick_folder");
    await waitForWindow(screen.display, "Open Project Folder");
    const exit = await app.stop();
    assert.deepEqual(exit, { code: 0, signal: null }, app.stderr());
    // The dialog closed with its window: the waiting command was answered, not left hanging.
    assert.deepEqual(await answer, { status: 200, body: null });
    assert.equal(windows(screen.display).filter((w) => w.title === TITLE).length, 0);
  });
});
