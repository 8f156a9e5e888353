import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { EventName } from "../bridge/events";
import type { GeneratedShort, ShortsConfig } from "../bridge/shortsTypes";
import { DEFAULT_SHORTS_CONFIG } from "../lib/shorts";
import { generatedShort } from "../testing/fixtures";
import { CAPTION_BURN_CAP_MS, createShortsJobStore, jobOfVideo, othersRunning, type ShortsJob, type ShortsJobStore } from "./shortsJob";

const IDS = { jobId: "job-1", projectId: "p1", videoId: "v1" };

function short(id: string, clipIndex: number, fileName?: string): GeneratedShort {
  return generatedShort(id, clipIndex, fileName ? { fileName } : {});
}

interface FakeBridge {
  invoke: ReturnType<typeof vi.fn>;
  emit: (event: EventName, payload: unknown) => void;
  listenCalls: () => string[];
}

function installBridge(): FakeBridge {
  const handlers = new Map<string, ((e: { event: string; payload: unknown }) => void)[]>();
  const listen = vi.fn(async (event: string, handler: (e: { event: string; payload: unknown }) => void) => {
    handlers.set(event, [...(handlers.get(event) ?? []), handler]);
    return () => {};
  });
  const invoke = vi.fn(async (command: string) =>
    command === "projects_overview" ? { workspace: { root: "/w", projectCount: 0 }, projects: [], recentProjects: [] } : null,
  );
  vi.stubGlobal("window", { __VANTORA__: { invoke, listen, assetUrl: (p: string) => p } });
  return {
    invoke,
    emit: (event, payload) => {
      for (const h of handlers.get(event) ?? []) h({ event, payload });
    },
    listenCalls: () => listen.mock.calls.map((c) => c[0] as string),
  };
}

let bridge: FakeBridge;
let store: ShortsJobStore;

beforeEach(async () => {
  bridge = installBridge();
  store = createShortsJobStore();
  await store.getState().ensureListeners();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

type Step = [EventName, unknown];

const progress = (percent: number, message: string, current = 0, total = 3) => ({
  ...IDS,
  phase: "rendering",
  progressPercent: percent,
  message,
  currentClip: current,
  totalClips: total,
});
const ready = (s: GeneratedShort, completed = 1) => ({ ...IDS, short: s, completed, totalClips: 3 });

const edited = short("b", 1, "short_002_edit_1700000000.mp4");

const sequences: { name: string; steps: Step[]; expect: Partial<ShortsJob> & { fileNames?: string[] } }[] = [
  {
    name: "progress takes the payload's ids, figures and message",
    steps: [["shorts-generation-progress", progress(37.5, "Short 1/3 ready…", 1)]],
    expect: { phase: "generating", ...IDS, progressPercent: 37.5, message: "Short 1/3 ready…", currentClip: 1, totalClips: 3, error: null },
  },
  {
    name: "shorts arrive one by one, sorted by clip index, the same id replaced",
    steps: [
      ["shorts-generation-short-ready", ready(short("c", 2))],
      ["shorts-generation-short-ready", ready(short("a", 0), 2)],
      ["shorts-generation-short-ready", ready({ ...short("c", 2), hotScore: 90 }, 3)],
    ],
    expect: { phase: "generating", fileNames: ["short_001_30s.mp4", "short_003_30s.mp4"] },
  },
  {
    name: "a short-ready after a caption edit keeps the _edit_ copy",
    steps: [
      ["shorts-generation-short-ready", ready(short("b", 1))],
      ["shorts-short-updated", edited],
      ["shorts-generation-short-ready", ready(short("b", 1), 2)],
    ],
    expect: { fileNames: ["short_002_edit_1700000000.mp4"] },
  },
  {
    name: "complete keeps held copies, adds the others and says how many are ready",
    steps: [
      ["shorts-generation-short-ready", ready(short("b", 1))],
      ["shorts-short-updated", edited],
      ["shorts-generation-complete", { ...IDS, shorts: [short("a", 0), short("b", 1), short("c", 2)] }],
    ],
    expect: {
      phase: "complete",
      progressPercent: 100,
      message: "Done — 3 shorts ready",
      fileNames: ["short_001_30s.mp4", "short_002_edit_1700000000.mp4", "short_003_30s.mp4"],
    },
  },
  {
    name: "an error keeps the shorts made so far and shows the message",
    steps: [
      ["shorts-generation-short-ready", ready(short("a", 0))],
      ["shorts-generation-error", { ...IDS, message: "Could not render any shorts. Check FFmpeg logs." }],
    ],
    expect: {
      phase: "error",
      error: "Could not render any shorts. Check FFmpeg logs.",
      message: "Could not render any shorts. Check FFmpeg logs.",
      projectId: "p1",
      videoId: "v1",
      fileNames: ["short_001_30s.mp4"],
    },
  },
];

describe("shorts job store events", () => {
  it("subscribes the five shorts events once however often it is asked", async () => {
    await Promise.all([store.getState().ensureListeners(), store.getState().ensureListeners()]);
    expect(bridge.listenCalls().sort()).toStrictEqual([
      "shorts-generation-complete",
      "shorts-generation-error",
      "shorts-generation-progress",
      "shorts-generation-short-ready",
      "shorts-short-updated",
    ]);
    expect(store.getState().listenersReady).toBe(true);
  });

  it.each(sequences)("$name", ({ steps, expect: want }) => {
    for (const [event, payload] of steps) bridge.emit(event, payload);
    const { fileNames, ...fields } = want;
    const job = store.getState().job;
    expect(job).toMatchObject(fields);
    if (fileNames) expect(job.shorts.map((s) => s.fileName)).toStrictEqual(fileNames);
  });

  it("reloads the project lists when a job completes", () => {
    bridge.emit("shorts-generation-complete", { ...IDS, shorts: [short("a", 0)] });
    expect(bridge.invoke.mock.calls.map((c) => c[0])).toContain("projects_overview");
  });

  it("starts a job with a fresh id, 2 % and Preparing…, and sends the config", async () => {
    const config: ShortsConfig = { ...DEFAULT_SHORTS_CONFIG, captionStyle: "karaoke" };
    const started = store.getState().startGeneration("p1", "v1", config);
    expect(store.getState().job).toMatchObject({ phase: "generating", progressPercent: 2, message: "Preparing…", shorts: [], config });
    await started;
    const [command, args] = bridge.invoke.mock.calls[0] as [string, { input: { jobId: string; config: ShortsConfig } }];
    expect(command).toBe("shorts_generate");
    expect(args.input.jobId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(args.input.jobId).toBe(store.getState().job.jobId);
    expect(args.input.config).toStrictEqual(config);
  });

  it("ignores a different job's events while its own job runs", async () => {
    await store.getState().startGeneration("p1", "v1", DEFAULT_SHORTS_CONFIG);
    const own = store.getState().job.jobId as string;
    bridge.emit("shorts-generation-error", { jobId: "older-job", projectId: "p1", videoId: "v1", message: "cancelled" });
    bridge.emit("shorts-generation-short-ready", { ...ready(short("x", 0)), jobId: "older-job" });
    expect(store.getState().job).toMatchObject({ phase: "generating", jobId: own, error: null, shorts: [] });
    bridge.emit("shorts-generation-progress", { ...progress(50, "Short 1/3 ready…"), jobId: own });
    expect(store.getState().job.message).toBe("Short 1/3 ready…");
  });

  it("a failed start shows the command's message", async () => {
    bridge.invoke.mockImplementationOnce(async () => {
      throw { code: "INVALID_ARGS", message: "Missing argument `config` for command `shorts_generate`" };
    });
    await store.getState().startGeneration("p1", "v1", DEFAULT_SHORTS_CONFIG);
    expect(store.getState().job).toMatchObject({ phase: "error", error: "Missing argument `config` for command `shorts_generate`" });
  });
});

describe("two generations at once", () => {
  const ofJob = (jobId: string, videoId: string) => ({ jobId, projectId: "p1", videoId });

  it("the banner follows the newer one while the older one still reports, finishes and refreshes the lists", async () => {
    await store.getState().startGeneration("p1", "v1", DEFAULT_SHORTS_CONFIG);
    const first = store.getState().job.jobId as string;
    await store.getState().startGeneration("p1", "v2", DEFAULT_SHORTS_CONFIG);
    const second = store.getState().job.jobId as string;
    expect(store.getState().job).toMatchObject({ jobId: second, videoId: "v2", phase: "generating" });
    expect(othersRunning(store.getState())).toBe(1);

    bridge.emit("shorts-generation-progress", { ...progress(30, "Rendering short 1 of 3… 40%"), ...ofJob(first, "v1") });
    bridge.emit("shorts-generation-short-ready", { ...ready(short("a", 0)), ...ofJob(first, "v1") });
    bridge.emit("shorts-generation-progress", { ...progress(10, "Listening to speech… 12% (shorts appear as they finish)"), ...ofJob(second, "v2") });
    expect(store.getState().job).toMatchObject({ jobId: second, message: "Listening to speech… 12% (shorts appear as they finish)" });
    expect(jobOfVideo(store.getState(), "p1", "v1")).toMatchObject({ jobId: first, progressPercent: 30 });
    expect(jobOfVideo(store.getState(), "p1", "v1")?.shorts.map((x) => x.id)).toStrictEqual(["a"]);

    bridge.invoke.mockClear();
    bridge.emit("shorts-generation-complete", { ...ofJob(first, "v1"), shorts: [short("a", 0), short("b", 1)] });
    expect(bridge.invoke.mock.calls.map((c) => c[0])).toContain("projects_overview");
    expect(jobOfVideo(store.getState(), "p1", "v1")).toMatchObject({ phase: "complete", message: "Done — 2 shorts ready" });
    expect(othersRunning(store.getState())).toBe(0);
    expect(store.getState().job).toMatchObject({ jobId: second, phase: "generating" });
  });

  it("a new generation of the same video supersedes the running one, whose cancellation is not shown", async () => {
    await store.getState().startGeneration("p1", "v1", DEFAULT_SHORTS_CONFIG);
    const first = store.getState().job.jobId as string;
    await store.getState().startGeneration("p1", "v1", DEFAULT_SHORTS_CONFIG);
    const second = store.getState().job.jobId as string;
    bridge.emit("shorts-generation-error", { ...ofJob(first, "v1"), message: "Shorts generation was cancelled." });
    expect(store.getState().job).toMatchObject({ jobId: second, phase: "generating", error: null });
    expect(othersRunning(store.getState())).toBe(0);
    expect(store.getState().others).toStrictEqual([]);
  });

  it("dismissing the finished latest job shows the one still running", async () => {
    await store.getState().startGeneration("p1", "v1", DEFAULT_SHORTS_CONFIG);
    const first = store.getState().job.jobId as string;
    await store.getState().startGeneration("p1", "v2", DEFAULT_SHORTS_CONFIG);
    const second = store.getState().job.jobId as string;
    bridge.emit("shorts-generation-complete", { ...ofJob(second, "v2"), shorts: [short("z", 0)] });
    expect(store.getState().job).toMatchObject({ jobId: second, phase: "complete" });
    expect(othersRunning(store.getState())).toBe(1);
    store.getState().reset();
    expect(store.getState().job).toMatchObject({ jobId: first, phase: "generating" });
    expect(othersRunning(store.getState())).toBe(0);
    store.getState().reset();
    expect(store.getState().job.phase).toBe("idle");
  });

  it("deleting a project forgets its generations, running or not", async () => {
    await store.getState().startGeneration("p1", "v1", DEFAULT_SHORTS_CONFIG);
    await store.getState().startGeneration("p2", "v9", DEFAULT_SHORTS_CONFIG);
    const other = store.getState().job.jobId as string;
    store.getState().resetIfProject("p1");
    expect(store.getState().job).toMatchObject({ jobId: other, projectId: "p2" });
    expect(store.getState().others).toStrictEqual([]);
    store.getState().resetIfProject("p2");
    expect(store.getState().job.phase).toBe("idle");
    // The deleted project's job ending later does not bring it back.
    bridge.emit("shorts-generation-error", { jobId: other, projectId: "p2", videoId: "v9", message: "Video file not found on disk." });
    expect(store.getState().job.phase).toBe("idle");
  });
});

describe("shorts job store reset and hydrate", () => {
  it("reset goes back to idle from any phase", () => {
    bridge.emit("shorts-generation-short-ready", ready(short("a", 0)));
    store.getState().reset();
    expect(store.getState().job).toMatchObject({ phase: "idle", jobId: null, projectId: null, shorts: [] });
  });

  it("resetIfProject resets only the job of that project", () => {
    bridge.emit("shorts-generation-progress", progress(10, "Rendering 3 shorts…"));
    store.getState().resetIfProject("other");
    expect(store.getState().job.phase).toBe("generating");
    store.getState().resetIfProject("p1");
    expect(store.getState().job.phase).toBe("idle");
  });

  it("hydrate makes a loaded list the job's shorts, complete when not empty", () => {
    store.getState().hydrate("p1", "v1", [short("a", 0), short("b", 1)]);
    expect(store.getState().job).toMatchObject({ phase: "complete", projectId: "p1", videoId: "v1", message: "Done — 2 shorts ready" });
    expect(store.getState().job.shorts.map((s) => s.id)).toStrictEqual(["a", "b"]);
    store.getState().reset();
    store.getState().hydrate("p1", "v2", []);
    expect(store.getState().job.phase).toBe("idle");
  });

  it("hydrate leaves a running job alone", () => {
    bridge.emit("shorts-generation-short-ready", ready(short("a", 0)));
    store.getState().hydrate("p2", "v9", [short("z", 0)]);
    expect(store.getState().job).toMatchObject({ phase: "generating", projectId: "p1", videoId: "v1" });
    expect(store.getState().job.shorts.map((s) => s.id)).toStrictEqual(["a"]);
  });
});

describe("caption burns", () => {
  it("a wait for a short that is not burning resolves at once with that short", async () => {
    const a = short("a", 0);
    await expect(store.getState().waitForCaptionBurn(a)).resolves.toBe(a);
  });

  it("waits resolve with the updated short when its update arrives, and only for that short", async () => {
    store.getState().hydrate("p1", "v1", [short("a", 0), short("b", 1)]);
    store.getState().markCaptionBurning("a");
    store.getState().markCaptionBurning("b");
    const waits = [store.getState().waitForCaptionBurn(short("a", 0)), store.getState().waitForCaptionBurn(short("a", 0))];
    const other = vi.fn();
    void store.getState().waitForCaptionBurn(short("b", 1)).then(other);

    const updated = { ...short("a", 0, "short_001_edit_1700000001.mp4"), renderConfig: { ...DEFAULT_SHORTS_CONFIG, captionPosX: 8, captionPosY: 50 } };
    bridge.emit("shorts-short-updated", updated);
    expect(await Promise.all(waits)).toStrictEqual([updated, updated]);
    await Promise.resolve();
    expect(other).not.toHaveBeenCalled();
    expect(store.getState().burningShortIds).toStrictEqual(["b"]);
    expect(store.getState().captionBurnTick).toBe(1);
    expect(store.getState().job.shorts[0]?.fileName).toBe("short_001_edit_1700000001.mp4");
  });

  it("after 180 s without an update a wait resolves with the copy held then", async () => {
    vi.useFakeTimers();
    const held = { ...short("a", 0), overlayText: "Follow Me" };
    store.getState().hydrate("p1", "v1", [short("a", 0)]);
    store.getState().markCaptionBurning("a");
    const done = vi.fn();
    void store.getState().waitForCaptionBurn(short("a", 0)).then(done);
    store.getState().replaceShort(held);

    await vi.advanceTimersByTimeAsync(CAPTION_BURN_CAP_MS - 1);
    expect(done).not.toHaveBeenCalled();
    expect(store.getState().burningShortIds).toStrictEqual(["a"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toHaveBeenCalledWith(held);
    expect(store.getState().burningShortIds).toStrictEqual([]);
  });

  it("marking a short again restarts its cap; cancelling ends it at once", async () => {
    vi.useFakeTimers();
    store.getState().markCaptionBurning("a");
    await vi.advanceTimersByTimeAsync(CAPTION_BURN_CAP_MS - 10);
    store.getState().markCaptionBurning("a");
    await vi.advanceTimersByTimeAsync(100);
    expect(store.getState().burningShortIds).toStrictEqual(["a"]);
    const waiting = store.getState().waitForCaptionBurn(short("a", 0));
    store.getState().cancelCaptionBurn("a");
    await expect(waiting).resolves.toMatchObject({ id: "a" });
    expect(store.getState().burningShortIds).toStrictEqual([]);
  });
});
