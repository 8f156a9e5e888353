// Stopping the program by a signal, idle and with each kind of job running, for the debug and the
// release build: it leaves on its own with status 0, no process it started outlives it, and the
// project holds nothing half-written (no partial names, every video readable, no unrecorded copy).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { closeSync, existsSync, ftruncateSync, openSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { randomUUID } from "node:crypto";

import { desktopBin, programWithFakeYtDlp, startDesktop, tempDir } from "../lib/app.mjs";
import { makeClip } from "../lib/media.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const releaseBin = process.env.VANTORA_RELEASE_BIN ?? join(repo, "build/release/vantora-desktop");
// Only keeps a program that ignores the signal from hanging the run; not a speed check.
const EXIT_BOUND_MS = 20_000;

/** Processes whose command line mentions `text`, as [pid, command line]; zombies are gone already. */
function processesMentioning(text) {
  const found = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (procStat(pid).state === "Z") continue;
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").join(" ");
      if (cmdline.includes(text)) found.push([pid, cmdline]);
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

/** State, parent and start time of a process (fields after the command name in /proc/<pid>/stat). */
function procStat(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
  return { state: fields[0], ppid: Number(fields[1]), start: fields[19] };
}

/** Every living descendant of `root`, each as {pid, start, cmdline}. */
function descendants(root) {
  const stats = new Map();
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      stats.set(Number(pid), procStat(pid));
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const queue = [root];
  while (queue.length > 0) {
    const parent = queue.shift();
    for (const [pid, stat] of stats) {
      if (stat.ppid !== parent || stat.state === "Z") continue;
      let cmdline = "";
      try {
        cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").join(" ");
      } catch {
        // gone meanwhile
      }
      found.push({ pid, start: stat.start, cmdline });
      queue.push(pid);
    }
  }
  return found;
}

/** The ones of `processes` still running (same pid and start time, not a zombie). */
function stillRunning(processes) {
  return processes.filter(({ pid, start }) => {
    try {
      const stat = procStat(pid);
      return stat.start === start && stat.state !== "Z";
    } catch {
      return false;
    }
  });
}

async function until(check, what, seconds = 120) {
  for (let i = 0; i < seconds * 10; i++) {
    const value = await check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

/** Every file under `folder`, as paths relative to it. */
function filesUnder(folder) {
  if (!existsSync(folder)) return [];
  return readdirSync(folder, { recursive: true }).filter((name) => statSync(join(folder, name)).isFile());
}

/**
 * What in the project is half-written: partial or hidden names, media that FFprobe cannot read
 * (outside Original, where the imported files live), and files in Original without a record of
 * their full size in project.json.
 */
function halfWritten(projectFolder) {
  const problems = [];
  const config = JSON.parse(readFileSync(join(projectFolder, "project.json"), "utf8"));
  const recorded = new Map(config.videos.map((v) => [v.relativePath, v.fileSizeBytes]));
  for (const file of filesUnder(projectFolder)) {
    const name = file.split("/").pop();
    if (name.startsWith(".") || /\.part(ial)?(\.|$)/.test(name)) {
      problems.push(`partial name: ${file}`);
    } else if (file.startsWith("Original/")) {
      if (recorded.get(file) !== statSync(join(projectFolder, file)).size) problems.push(`unrecorded or short copy: ${file}`);
    } else if (/\.mp4$/i.test(name)) {
      try {
        execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", join(projectFolder, file)], { stdio: "pipe" });
      } catch {
        problems.push(`unreadable video: ${file}`);
      }
    }
  }
  return problems;
}

const shortsConfig = {
  aspectRatio: "9:16", backgroundMode: "blur", backgroundColor: "#0f0f14", backgroundImagePath: null,
  clipDurationSec: 30, captionStyle: "bold-center", maxClips: 0, autoCaptions: false, videoFit: "fill",
  captionLanguage: "english", captionPosX: null, captionPosY: null,
};

const programs = [
  { build: "debug", bin: desktopBin },
  { build: "release", bin: releaseBin },
];

for (const [index, { build, bin }] of programs.entries()) {
  // Each kind of job meets SIGTERM in one build and SIGINT in the other.
  const busySignal = (kind) => ((kind + index) % 2 === 0 ? "SIGTERM" : "SIGINT");
  const missing = existsSync(bin) ? false : `${bin} is not built (./scripts/build.sh ${build} vantora-desktop)`;

  describe(`stopping the ${build} program`, { skip: missing }, () => {
    let work;
    let program;
    let video;

    before(() => {
      work = tempDir(`shutdown-${build}`);
      video = join(work, "long talk.mp4");
      makeClip(video, 60);
      program = programWithFakeYtDlp(join(work, "app"), bin);
    });

    after(() => {
      rmSync(work, { recursive: true, force: true });
    });

    /** Runs `body` with a freshly started program, and ends whatever it left behind afterwards. */
    async function withApp(body) {
      const app = await startDesktop({ bin: program, env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined } });
      try {
        await body(app);
      } finally {
        cleanUp(app);
        await app.stop();
      }
    }

    /**
     * Sends `signal` and waits for the program to leave. Returns how it ended and what it started
     * that still runs afterwards; the time it took is reported, not checked.
     */
    async function stopBy(app, signal, t) {
      const started = descendants(app.child.pid);
      const sent = Date.now();
      app.child.kill(signal);
      const bound = new Promise((resolveBound) => setTimeout(() => resolveBound("hung"), EXIT_BOUND_MS));
      const ended = await Promise.race([app.exited, bound]);
      t.diagnostic(`${signal}: left after ${((Date.now() - sent) / 1000).toFixed(2)} s`);
      if (ended === "hung") app.child.kill("SIGKILL");
      const survivors = [...stillRunning(started), ...processesMentioning(app.home)].map((p) => p.cmdline ?? p[1]);
      return { ended, survivors };
    }

    /** Ends whatever the program left behind, so one failing case does not leak into the next. */
    function cleanUp(app) {
      for (const [pid] of processesMentioning(app.home)) {
        try {
          process.kill(Number(pid), "SIGKILL");
        } catch {
          // gone meanwhile
        }
      }
    }

    async function newProject(app, name) {
      const created = await app.call("projects_create", { input: { name } });
      assert.equal(created.status, 200, JSON.stringify(created.body));
      return created.body;
    }

    async function importVideo(app, project, source) {
      const imported = await app.call("video_import_file", {
        input: { projectId: project.id, sourcePath: source, jobId: randomUUID(), autoProcess: false, skipHash: true },
      });
      assert.equal(imported.status, 200, JSON.stringify(imported.body));
      return imported.body;
    }

    /** Calls a command whose answer comes only when its work is done; the program may end first. */
    function callInBackground(app, command, input) {
      return app.call(command, { input }).catch(() => ({ status: -1 }));
    }

    async function expectOrderlyStop(app, signal, t, project) {
      const { ended, survivors } = await stopBy(app, signal, t);
      assert.deepEqual(ended, { code: 0, signal: null }, `the program left on its own:\n${app.stderr()}`);
      assert.deepEqual(survivors, [], "no process started by the program outlives it");
      if (project) assert.deepEqual(halfWritten(project.path), [], "nothing half-written in the project");
    }

    for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
      test(`${signal} while idle`, (t) =>
        withApp(async (app) => {
          assert.equal((await app.call("projects_list")).status, 200);
          await expectOrderlyStop(app, signal, t);
        }));
    }

    test(`${busySignal(0)} during a shorts generation`, (t) =>
      withApp(async (app) => {
        const project = await newProject(app, "Generating");
        const imported = await importVideo(app, project, video);
        const started = await app.call("shorts_generate", {
          input: { projectId: project.id, videoId: imported.id, jobId: randomUUID(), config: shortsConfig },
        });
        assert.equal(started.status, 200, JSON.stringify(started.body));
        // Every render names the project's Export folder on its command line.
        await until(() => processesMentioning(join(project.path, "Export")).length > 0, "a render to start");
        await expectOrderlyStop(app, busySignal(0), t, project);
      }));

    test(`${busySignal(1)} during the import of a large file`, (t) => {
      // 4 GiB of holes: made at once, copied for real, far longer than the stop may take.
      const large = join(work, "large.mp4");
      const fd = openSync(large, "w");
      ftruncateSync(fd, 4 * 1024 ** 3);
      closeSync(fd);
      return withApp(async (app) => {
        const project = await newProject(app, "Importing");
        const copying = callInBackground(app, "video_import_file", {
          projectId: project.id, sourcePath: large, jobId: randomUUID(), autoProcess: false, skipHash: false,
        });
        await until(() => filesUnder(join(project.path, "Original")).some((f) => statSync(join(project.path, "Original", f)).size > 0),
          "the copy to begin");
        await expectOrderlyStop(app, busySignal(1), t, project);
        await copying;
      });
    });

    test(`${busySignal(2)} during a clip export`, (t) =>
      withApp(async (app) => {
        const project = await newProject(app, "Exporting");
        const imported = await importVideo(app, project, video);
        const ids = { projectId: project.id, videoId: imported.id };
        assert.equal((await app.call("video_processor_process", { input: { ...ids, jobId: randomUUID() } })).status, 200);
        await until(async () => {
          const videos = (await app.call("video_import_list", { input: { projectId: project.id } })).body;
          const status = videos[0].processingStatus;
          assert.notEqual(status, "failed", JSON.stringify(videos[0]));
          return status === "completed";
        }, "processing to complete");
        assert.equal((await app.call("clip_detection_analyze", { input: { ...ids, jobId: randomUUID() } })).status, 200);
        await until(async () => (await app.call("clip_detection_get_video", { input: ids })).body !== null, "the analysis");

        const exporting = callInBackground(app, "clip_export_suggested", { ...ids, jobId: randomUUID() });
        await until(() => processesMentioning(join(project.path, "Export")).length > 0, "an export to start");
        await expectOrderlyStop(app, busySignal(2), t, project);
        await exporting;
      }));

    test(`${busySignal(3)} during a YouTube download whose tool has gone quiet`, (t) => {
      const scenario = join(dirname(program), "binaries", "yt-dlp.scenario.json");
      writeFileSync(scenario, JSON.stringify({ source: video, stall_ms: 600_000 }));
      return withApp(async (app) => {
        const project = await newProject(app, "Downloading");
        const downloading = callInBackground(app, "youtube_download", {
          url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ", projectId: project.id, jobId: randomUUID(),
        });
        await until(() => filesUnder(join(project.path, "Temp")).some((f) => f.endsWith(".part")), "the download to stall");
        await expectOrderlyStop(app, busySignal(3), t, project);
        await downloading;
      });
    });

    const proxyTodo = { todo: "passes once create_proxy_video runs as a job of the runner" };
    test(`${busySignal(4)} during create_proxy_video`, proxyTodo, (t) =>
      withApp(async (app) => {
        const project = await newProject(app, "Proxying");
        const imported = await importVideo(app, project, video);
        const encoding = callInBackground(app, "create_proxy_video", { projectId: project.id, videoId: imported.id });
        await until(() => processesMentioning(join(project.path, "Proxy")).length > 0, "the proxy encode to start");
        await expectOrderlyStop(app, busySignal(4), t, project);
        await encoding;
      }));
  });
}
