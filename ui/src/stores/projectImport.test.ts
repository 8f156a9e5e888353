import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { ImportedVideo } from "../bridge/types";
import type { PickedVideo } from "../lib/dropZone";
import { video } from "../testing/fixtures";
import { useProjectImportStore } from "./projectImport";

const picked = (name: string, size = 100): PickedVideo => ({
  path: `/src/${name}`,
  fileName: name,
  fileSizeBytes: size,
  extension: name.split(".").pop()!.toLowerCase(),
  mimeType: "video/mp4",
  durationSeconds: null,
});

let current: { pending: Pending[] } | null = null;

interface Pending {
  input: { jobId: string; sourcePath: string; autoProcess?: boolean; skipHash?: boolean; maxFileSizeBytes?: number };
  resolve: (v: ImportedVideo) => void;
  reject: (e: unknown) => void;
}

/** A bridge whose imports wait until the test settles them; every call is recorded. */
function installBridge(options: { cancelAnswers?: boolean[]; listed?: () => ImportedVideo[]; processorCancel?: () => Promise<boolean> } = {}) {
  const pending: Pending[] = [];
  current = { pending };
  const calls: [string, unknown][] = [];
  const cancelAnswers = [...(options.cancelAnswers ?? [true])];
  const invoke = vi.fn(async (command: string, args?: { input: unknown }) => {
    calls.push([command, args?.input]);
    switch (command) {
      case "video_import_file":
        return new Promise((resolve, reject) => pending.push({ input: args!.input as Pending["input"], resolve, reject }));
      case "video_import_list":
        return options.listed?.() ?? [];
      case "video_import_cancel":
        return cancelAnswers.shift() ?? false;
      case "video_processor_cancel":
        return options.processorCancel ? options.processorCancel() : true;
      default:
        throw { code: "UNKNOWN_COMMAND", message: command };
    }
  });
  vi.stubGlobal("window", { __VANTORA__: { invoke, listen: vi.fn(), assetUrl: vi.fn() } });
  return { pending, calls };
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const initial = useProjectImportStore.getState();
const state = () => useProjectImportStore.getState();

beforeEach(() => {
  useProjectImportStore.setState(initial, true);
  state().enter("p1");
});
// The store's import queue outlives a test: settle whatever a test left waiting.
afterEach(async () => {
  for (let settled = 0; current && settled < current.pending.length; settled++) {
    current.pending[settled]!.reject({ code: "IMPORT_CANCELLED", message: "Import was cancelled." });
    await flush();
    await flush();
  }
  current = null;
  vi.unstubAllGlobals();
});

describe("importing on the import screen", () => {
  it("imports files strictly one after another with hashing and processing", async () => {
    const bridge = installBridge();
    const done = state().importFiles("p1", [picked("a.mp4"), picked("b.mov")]);
    await flush();
    expect(state().jobs.map((j) => [j.fileName, j.phase])).toStrictEqual([
      ["b.mov", "queued"],
      ["a.mp4", "importing"],
    ]);
    expect(bridge.pending).toHaveLength(1);
    expect(bridge.pending[0]!.input).toMatchObject({ sourcePath: "/src/a.mp4", autoProcess: true, skipHash: false, maxFileSizeBytes: 5 * 1024 ** 3 });

    bridge.pending[0]!.resolve(video({ id: "va", originalFileName: "a.mp4" }));
    await flush();
    expect(bridge.pending).toHaveLength(2);
    const a = state().jobs.find((j) => j.fileName === "a.mp4")!;
    expect([a.phase, a.progressPercent, a.video?.id]).toStrictEqual(["complete", 100, "va"]);
    expect(state().processingTracks.va).toMatchObject({ phase: "queued", message: "Queued for processing…" });

    bridge.pending[1]!.reject({ code: "DUPLICATE_FILE", message: "This video has already been imported to this project." });
    await done;
    const b = state().jobs.find((j) => j.fileName === "b.mov")!;
    expect([b.phase, b.errorCode, b.errorMessage]).toStrictEqual(["error", "DUPLICATE_FILE", "This video has already been imported to this project."]);
    // The list is reloaded after each import.
    expect(bridge.calls.filter(([c]) => c === "video_import_list")).toHaveLength(2);
  });

  it("a second drop waits for the first batch", async () => {
    const bridge = installBridge();
    void state().importFiles("p1", [picked("a.mp4")]);
    void state().importFiles("p1", [picked("b.mp4")]);
    await flush();
    expect(bridge.pending.map((p) => p.input.sourcePath)).toStrictEqual(["/src/a.mp4"]);
    bridge.pending[0]!.resolve(video({ id: "va" }));
    await flush();
    await flush();
    expect(bridge.pending.map((p) => p.input.sourcePath)).toStrictEqual(["/src/a.mp4", "/src/b.mp4"]);
  });

  it("a file that fails the local check never reaches the back end", async () => {
    const bridge = installBridge();
    await state().importFiles("p1", [picked("clip.flv")]);
    expect(bridge.pending).toHaveLength(0);
    expect(state().jobs[0]).toMatchObject({ phase: "error", errorCode: "UNSUPPORTED_FORMAT", errorMessage: "This file format is not supported." });
  });

  it("an unknown failure shows the back end's message; a cancellation ends as cancelled", async () => {
    const bridge = installBridge();
    const done = state().importFiles("p1", [picked("a.mp4"), picked("b.mp4")]);
    await flush();
    bridge.pending[0]!.reject({ code: "CREATE_FAILED", message: "Failed to create Original folder: Permission denied" });
    await flush();
    bridge.pending[1]!.reject({ code: "IMPORT_CANCELLED", message: "Import was cancelled." });
    await done;
    expect(state().jobs.map((j) => [j.fileName, j.phase, j.errorMessage])).toStrictEqual([
      ["b.mp4", "cancelled", "Import was cancelled."],
      ["a.mp4", "error", "Failed to create Original folder: Permission denied"],
    ]);
  });
});

describe("cancelling", () => {
  it("asks the back end and marks the job cancelled; late progress leaves it so", async () => {
    const bridge = installBridge({ cancelAnswers: [true] });
    void state().importFiles("p1", [picked("big.mp4")]);
    await flush();
    const jobId = state().jobs[0]!.jobId;
    await state().cancelJob(jobId);
    expect(bridge.calls).toContainEqual(["video_import_cancel", { jobId }]);
    expect(state().jobs[0]!.phase).toBe("cancelled");
    state().onImportProgress({ jobId, projectId: "p1", fileName: "big.mp4", bytesProcessed: 5, totalBytes: 10, phase: "importing", progressPercent: 50 });
    expect(state().jobs[0]!.phase).toBe("cancelled");
  });

  it("asks again on the job's next event when the back end had not registered it yet", async () => {
    const bridge = installBridge({ cancelAnswers: [false, true] });
    void state().importFiles("p1", [picked("big.mp4")]);
    await flush();
    const jobId = state().jobs[0]!.jobId;
    await state().cancelJob(jobId);
    expect(state().jobs[0]!.phase).toBe("importing");
    state().onImportProgress({ jobId, projectId: "p1", fileName: "big.mp4", bytesProcessed: 0, totalBytes: 0, phase: "validating", progressPercent: 0 });
    await flush();
    expect(bridge.calls.filter(([c]) => c === "video_import_cancel")).toHaveLength(2);
    expect(state().jobs[0]!.phase).toBe("cancelled");
  });

  it("one click sends one request, even when the job reports many times while it is out", async () => {
    let answer: (stopped: boolean) => void = () => {};
    const bridge = installBridge();
    const invoke = (window as unknown as { __VANTORA__: { invoke: ReturnType<typeof vi.fn> } }).__VANTORA__.invoke;
    const inner = invoke.getMockImplementation() as (command: string, args?: { input: unknown }) => Promise<unknown>;
    invoke.mockImplementation((command: string, args?: { input: unknown }) => {
      if (command !== "video_import_cancel") return inner(command, args);
      bridge.calls.push([command, args?.input]);
      return new Promise<boolean>((resolve) => (answer = resolve));
    });
    void state().importFiles("p1", [picked("big.mp4")]);
    await flush();
    const jobId = state().jobs[0]!.jobId;
    const cancelling = state().cancelJob(jobId);
    for (let mib = 1; mib <= 37; mib++) {
      state().onImportProgress({ jobId, projectId: "p1", fileName: "big.mp4", bytesProcessed: mib << 20, totalBytes: 100 << 20, phase: "importing", progressPercent: mib });
    }
    await flush();
    expect(bridge.calls.filter(([c]) => c === "video_import_cancel")).toHaveLength(1);
    answer(true);
    await cancelling;
    expect(state().jobs[0]!.phase).toBe("cancelled");
  });

  it("a queued job is dropped without a call", async () => {
    const bridge = installBridge();
    void state().importFiles("p1", [picked("a.mp4"), picked("b.mp4")]);
    await flush();
    const queued = state().jobs.find((j) => j.fileName === "b.mp4")!;
    await state().cancelJob(queued.jobId);
    bridge.pending[0]!.resolve(video({ id: "va" }));
    await flush();
    await flush();
    expect(bridge.pending).toHaveLength(1);
    expect(state().jobs.find((j) => j.fileName === "b.mp4")!.phase).toBe("cancelled");
  });
});

describe("cancelling processing", () => {
  const base = { jobId: "pj", projectId: "p1", videoId: "v1", fileName: "talk.mp4", attempt: 1 };

  it("stops the video's job with one request and ends as cancelled", async () => {
    let answer: (stopped: boolean) => void = () => {};
    const bridge = installBridge({ processorCancel: () => new Promise((resolve) => (answer = resolve)) });
    // Nothing to stop before the job has reported.
    await state().cancelProcessing("v1");
    expect(bridge.calls.filter(([c]) => c === "video_processor_cancel")).toHaveLength(0);

    state().onProcessorProgress({ ...base, phase: "proxy", progressPercent: 20, message: "Encoding proxy video…" });
    const cancelling = state().cancelProcessing("v1");
    void state().cancelProcessing("v1");
    for (let i = 0; i < 20; i++) state().onProcessorProgress({ ...base, phase: "proxy", progressPercent: 21 + i, message: "Encoding proxy video…" });
    expect(bridge.calls.filter(([c]) => c === "video_processor_cancel")).toStrictEqual([["video_processor_cancel", { jobId: "pj" }]]);
    expect(state().processingTracks.v1).toMatchObject({ cancelRequested: true, progressPercent: 40 });
    answer(true);
    await cancelling;
    state().onProcessorError({ ...base, code: "PROCESS_CANCELLED", message: "Processing cancelled." });
    expect(state().processingTracks.v1).toMatchObject({ phase: "cancelled", message: "Processing was cancelled." });
    await state().cancelProcessing("v1");
    expect(bridge.calls.filter(([c]) => c === "video_processor_cancel")).toHaveLength(1);
  });
});

describe("processing events", () => {
  it("follow this project's videos only and end with the friendly text", async () => {
    const bridge = installBridge({ listed: () => [video({ id: "v1" })] });
    const base = { jobId: "pj", projectId: "p1", videoId: "v1", fileName: "talk.mp4", attempt: 1 };
    state().onProcessorProgress({ ...base, projectId: "other", phase: "proxy", progressPercent: 20, message: "Creating proxy video…" });
    expect(state().processingTracks).toStrictEqual({});

    state().onProcessorProgress({ ...base, phase: "proxy", progressPercent: 25.5, message: "Encoding proxy video…" });
    expect(state().processingTracks.v1).toMatchObject({ phase: "proxy", progressPercent: 25.5, message: "Encoding proxy video…" });

    state().onProcessorError({ ...base, code: "PROCESS_CANCELLED", message: "Processing cancelled." });
    expect(state().processingTracks.v1).toMatchObject({ phase: "cancelled", message: "Processing was cancelled.", fileName: "talk.mp4" });
    await flush();
    expect(bridge.calls.filter(([c]) => c === "video_import_list")).toHaveLength(1);

    state().onProcessorProgress({ ...base, phase: "thumbnails", progressPercent: 70, message: "m" });
    state().onProcessorComplete({
      jobId: "pj",
      projectId: "p1",
      result: { videoId: "v1", projectId: "p1", metadata: video().technicalMetadata!, proxyPath: "", waveformPath: null, posterPath: null, thumbnailPaths: [], logPath: "" },
    });
    expect(state().processingTracks).toStrictEqual({});
  });

  it("leaving drops the tracks and ignores later events", () => {
    installBridge();
    state().onProcessorProgress({ jobId: "pj", projectId: "p1", videoId: "v1", fileName: "a", phase: "proxy", progressPercent: 1, message: "m", attempt: 1 });
    state().leave();
    expect(state().processingTracks).toStrictEqual({});
    state().onProcessorProgress({ jobId: "pj", projectId: "p1", videoId: "v1", fileName: "a", phase: "proxy", progressPercent: 2, message: "m", attempt: 1 });
    expect(state().processingTracks).toStrictEqual({});
  });

  it("a queued track whose video already finished is dropped on reload", async () => {
    const bridge = installBridge({ listed: () => [video({ id: "va", processingStatus: "completed" })] });
    const done = state().importFiles("p1", [picked("a.mp4")]);
    await flush();
    bridge.pending[0]!.resolve(video({ id: "va" }));
    await done;
    expect(state().processingTracks).toStrictEqual({});
    expect(state().importedVideos.map((v) => v.processingStatus)).toStrictEqual(["completed"]);
  });
});
