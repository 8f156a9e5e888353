// Ending the program while a shorts generation renders: the job is cancelled, its FFmpeg
// children are ended, and the process leaves instead of hanging on them.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { randomUUID } from "node:crypto";

import { startDesktop, tempDir } from "../lib/app.mjs";

/** Processes whose command line mentions `text`, as [pid, command line]. */
function processesMentioning(text) {
  const found = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").join(" ");
      if (cmdline.includes(text)) found.push([pid, cmdline]);
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

async function until(check, what, seconds = 120) {
  for (let i = 0; i < seconds * 10; i++) {
    const value = await check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

test("SIGTERM during a shorts generation ends its FFmpeg children and the program", async () => {
  const media = tempDir("shutdown-media");
  const clip = join(media, "long talk.mp4");
  execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30",
    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "90", "-c:v", "libx264", "-preset", "ultrafast",
    "-c:a", "aac", "-shortest", clip]);
  const app = await startDesktop({ env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined } });
  try {
    const project = await app.call("projects_create", { input: { name: "Shutdown" } });
    assert.equal(project.status, 200, JSON.stringify(project.body));
    const imported = await app.call("video_import_file", {
      input: { projectId: project.body.id, sourcePath: clip, jobId: randomUUID(), autoProcess: false, skipHash: true },
    });
    assert.equal(imported.status, 200, JSON.stringify(imported.body));
    const config = {
      aspectRatio: "9:16", backgroundMode: "blur", backgroundColor: "#0f0f14", backgroundImagePath: null,
      clipDurationSec: 30, captionStyle: "bold-center", maxClips: 0, autoCaptions: false, videoFit: "fill",
      captionLanguage: "english", captionPosX: null, captionPosY: null,
    };
    const started = await app.call("shorts_generate", {
      input: { projectId: project.body.id, videoId: imported.body.id, jobId: randomUUID(), config },
    });
    assert.equal(started.status, 200, JSON.stringify(started.body));

    // Every render names the project's Export folder on its command line.
    const exportFolder = join(project.body.path, "Export");
    await until(() => processesMentioning(exportFolder).length > 0, "a render to start");

    app.child.kill("SIGTERM");
    const ended = await app.exited;
    assert.deepEqual(ended, { code: 0, signal: null }, "the program left on its own");
    assert.deepEqual(processesMentioning(exportFolder), [], "no render outlives the program");
  } finally {
    await app.stop();
    rmSync(media, { recursive: true, force: true });
  }
});
