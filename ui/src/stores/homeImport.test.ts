import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { ImportedVideo, ProjectSummary } from "../bridge/types";
import { useHomeImportStore } from "./homeImport";
import { IDLE_JOB, shortsJobStore } from "./shortsJob";
import { useToastStore } from "./toast";

type Handler = (event: { event: string; payload: unknown }) => void;

/** A bridge whose commands answer from `answers`; `listen` keeps handlers so a test can emit. */
function installBridge(answers: Record<string, (input: Record<string, unknown>) => unknown>) {
  const handlers = new Map<string, Set<Handler>>();
  const invoke = vi.fn(async (command: string, args?: { input: Record<string, unknown> }) => {
    const answer = answers[command];
    if (!answer) throw { code: "UNKNOWN_COMMAND", message: `Unknown command \`${command}\`` };
    return answer(args?.input ?? {});
  });
  const listen = vi.fn(async (name: string, handler: Handler) => {
    const set = handlers.get(name) ?? new Set<Handler>();
    set.add(handler);
    handlers.set(name, set);
    return () => set.delete(handler);
  });
  const emit = (name: string, payload: unknown) => handlers.get(name)?.forEach((h) => h({ event: name, payload }));
  const listeners = (name: string) => handlers.get(name)?.size ?? 0;
  vi.stubGlobal("window", { __VANTORA__: { invoke, listen, assetUrl: vi.fn() } });
  return { invoke, emit, listeners };
}

const summary = (name: string) => ({ id: `id-${name}`, name }) as ProjectSummary;
const video = (id: string, originalFileName: string) => ({ id, originalFileName }) as ImportedVideo;
const calls = (invoke: ReturnType<typeof vi.fn>, command: string) =>
  invoke.mock.calls.filter((c) => c[0] === command).map((c) => (c[1] as { input: unknown } | undefined)?.input);

/** Every distinct (phase, percent, message) the store passes through, in order. */
function recordStates() {
  const seen: string[] = [];
  const unsubscribe = useHomeImportStore.subscribe((s) => {
    const line = `${s.phase} ${Math.round(s.progressPercent * 100) / 100} ${s.message}`;
    if (seen[seen.length - 1] !== line) seen.push(line);
  });
  return { seen, unsubscribe };
}

const initial = useHomeImportStore.getState();
beforeEach(() => useHomeImportStore.setState(initial, true));
afterEach(() => vi.unstubAllGlobals());

describe("import from the computer", () => {
  it("creates a free project name and copies every file without hashing or processing", async () => {
    let n = 0;
    const { invoke } = installBridge({
      projects_list: () => [summary("Other"), summary("my-clip-")],
      projects_overview: () => ({ workspace: { root: "/w", projectCount: 2 }, projects: [], recentProjects: [] }),
      projects_create: (input) => ({ id: "p1", name: input.name }),
      video_import_file: () => video(`v${++n}`, "x.mp4"),
    });
    shortsJobStore.setState({ job: { ...IDLE_JOB, phase: "complete", projectId: "old", videoId: "old-video" } });
    const states = recordStates();
    await useHomeImportStore.getState().importFromComputer([
      { path: "/v/My:Clip?.mp4", fileName: "My:Clip?.mp4", fileSizeBytes: 10, extension: "mp4", mimeType: "video/mp4", durationSeconds: null },
      { path: "/v/second.mov", fileName: "second.mov", fileSizeBytes: 20, extension: "mov", mimeType: "video/quicktime", durationSeconds: null },
    ]);
    states.unsubscribe();

    expect(calls(invoke, "projects_create")).toStrictEqual([{ name: "My-Clip- 2" }]);
    const imports = calls(invoke, "video_import_file") as Record<string, unknown>[];
    expect(imports.map((i) => i.sourcePath)).toStrictEqual(["/v/My:Clip?.mp4", "/v/second.mov"]);
    for (const i of imports) {
      expect(i).toMatchObject({ projectId: "p1", durationSeconds: null, maxFileSizeBytes: 5 * 1024 ** 3, autoProcess: false, skipHash: true });
      expect(i.jobId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    }
    expect(imports[0]?.jobId).not.toBe(imports[1]?.jobId);
    // Each finished copy moves the bar on: two files share 40 → 95 %.
    expect(states.seen).toStrictEqual([
      "creating_project 10 Creating project…",
      "importing 40 Copying video…",
      "importing 67.5 Copying video…",
      "importing 95 Copying video…",
      "complete 100 Ready — choose your settings",
    ]);
    const s = useHomeImportStore.getState();
    expect(s.navigationTarget).toStrictEqual({ projectId: "p1", videoId: "v2" });
    expect(s.fileName).toBe("My:Clip?.mp4");
    expect(shortsJobStore.getState().job).toStrictEqual(IDLE_JOB);
    expect(s.isBusy).toBe(false);
  });

  it.each<[string, unknown, string]>([
    ["the failure's own message", { code: "DUPLICATE_FILE", message: "This video has already been imported to this project." }, "This video has already been imported to this project."],
    ["the fallback for a failure without one", { code: "X", message: "" }, "Import failed."],
  ])("ends in the error phase with %s", async (_name, failure, shown) => {
    installBridge({
      projects_list: () => [],
      projects_create: (input) => ({ id: "p1", name: input.name }),
      video_import_file: () => {
        throw failure;
      },
    });
    await useHomeImportStore.getState().importFromComputer([{ path: "/v/a.mp4", fileName: "a.mp4", fileSizeBytes: 1, extension: "mp4", mimeType: "video/mp4", durationSeconds: null }]);
    const s = useHomeImportStore.getState();
    expect([s.phase, s.error, s.isBusy, s.navigationTarget]).toStrictEqual(["error", shown, false, null]);
  });
});

describe("import from YouTube", () => {
  const URL_TYPED = "https://youtu.be/dQw4w9WgXcQ";
  const CANONICAL = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
  const valid = () => ({ valid: true, videoId: "dQw4w9WgXcQ", normalizedUrl: CANONICAL, errorMessage: null });

  it("names the project after the id, downloads the canonical address and imports the download", async () => {
    let bridge: ReturnType<typeof installBridge> | undefined;
    let jobId = "";
    bridge = installBridge({
      projects_list: () => [summary("YouTube dQw4w9WgXcQ")],
      projects_overview: () => ({ workspace: { root: "/w", projectCount: 1 }, projects: [], recentProjects: [] }),
      youtube_validate_url: valid,
      projects_create: (input) => ({ id: "p9", name: input.name }),
      youtube_download: (input) => {
        jobId = input.jobId as string;
        const emit = bridge!.emit;
        emit("youtube-download-progress", { jobId: "someone-else", phase: "downloading", progressPercent: 40, message: "other job" });
        emit("youtube-download-progress", { jobId, phase: "downloading", progressPercent: 50, message: "Downloading… 46.7%" });
        emit("youtube-download-progress", { jobId, phase: "downloading", progressPercent: 100, message: "Downloading… 113.3%" });
        return { filePath: "/w/P/Temp/Never Gonna.mp4", fileName: "Never Gonna.mp4", fileSizeBytes: 99, title: "Never Gonna" };
      },
      video_import_file: () => video("v7", "Never Gonna.mp4"),
    });
    shortsJobStore.setState({ job: { ...IDLE_JOB, phase: "generating", projectId: "old", videoId: "old-video" } });
    const states = recordStates();
    await useHomeImportStore.getState().importFromYoutube(URL_TYPED);
    states.unsubscribe();

    const { invoke, listeners } = bridge;
    expect(calls(invoke, "youtube_validate_url")).toStrictEqual([{ url: URL_TYPED }, { url: URL_TYPED }]);
    expect(calls(invoke, "projects_create")).toStrictEqual([{ name: "YouTube dQw4w9WgXcQ 2" }]);
    expect(calls(invoke, "youtube_download")).toStrictEqual([{ url: CANONICAL, projectId: "p9", jobId }]);
    expect(calls(invoke, "video_import_file")).toMatchObject([{ projectId: "p9", sourcePath: "/w/P/Temp/Never Gonna.mp4", autoProcess: false, skipHash: true }]);
    expect(states.seen).toStrictEqual([
      "creating_project 5 Preparing…",
      "downloading 15 Downloading from YouTube…",
      "downloading 52.5 Downloading… 46.7%",
      "downloading 90 Downloading… 113.3%",
      "complete 100 Ready — choose your settings",
    ]);
    expect(useHomeImportStore.getState()).toMatchObject({ fileName: "Never Gonna.mp4", navigationTarget: { projectId: "p9", videoId: "v7" } });
    expect(listeners("youtube-download-progress")).toBe(0);
    expect(shortsJobStore.getState().job).toStrictEqual(IDLE_JOB);
  });

  it.each<[string, unknown, string]>([
    ["the download's message", { code: "YTDLP_FAILED", message: "YouTube download failed: ERROR: a ERROR: b" }, "YouTube download failed: ERROR: a ERROR: b"],
    ["the fallback without one", null, "YouTube import failed."],
  ])("a failed download shows %s and stops listening", async (_name, failure, shown) => {
    const bridge = installBridge({
      projects_list: () => [],
      youtube_validate_url: valid,
      projects_create: (input) => ({ id: "p1", name: input.name }),
      youtube_download: () => {
        throw failure;
      },
    });
    await useHomeImportStore.getState().importFromYoutube(URL_TYPED);
    expect(useHomeImportStore.getState()).toMatchObject({ phase: "error", error: shown, isBusy: false, navigationTarget: null });
    expect(bridge.listeners("youtube-download-progress")).toBe(0);
    expect(calls(bridge.invoke, "video_import_file")).toStrictEqual([]);
  });

  it("names the project YouTube Import when the address has no id, and reports the download's refusal", async () => {
    const bridge = installBridge({
      projects_list: () => [],
      youtube_validate_url: () => ({ valid: false, videoId: null, normalizedUrl: null, errorMessage: "Enter a valid YouTube video URL." }),
      projects_create: (input) => ({ id: "p1", name: input.name }),
      youtube_download: () => {
        throw { code: "INVALID_YOUTUBE_URL", message: "Enter a valid YouTube video URL." };
      },
    });
    await useHomeImportStore.getState().importFromYoutube("nonsense");
    expect(calls(bridge.invoke, "projects_create")).toStrictEqual([{ name: "YouTube Import" }]);
    expect(calls(bridge.invoke, "youtube_download")).toMatchObject([{ url: "nonsense" }]);
    expect(useHomeImportStore.getState()).toMatchObject({ phase: "error", error: "Enter a valid YouTube video URL." });
  });

  it("the bar keeps its highest figure when yt-dlp starts counting the next stream", async () => {
    let bridge: ReturnType<typeof installBridge> | undefined;
    bridge = installBridge({
      projects_list: () => [],
      projects_overview: () => ({ workspace: { root: "/w", projectCount: 1 }, projects: [], recentProjects: [] }),
      youtube_validate_url: valid,
      projects_create: (input) => ({ id: "p9", name: input.name }),
      youtube_download: (input) => {
        const jobId = input.jobId as string;
        for (const [percent, message] of [[80, "video 80%"], [10, "audio 10%"], [90, "audio 90%"]] as const) {
          bridge!.emit("youtube-download-progress", { jobId, phase: "downloading", progressPercent: percent, message });
        }
        return { filePath: "/w/P/Temp/a.mp4", fileName: "a.mp4", fileSizeBytes: 9, title: "a" };
      },
      video_import_file: () => video("v7", "a.mp4"),
    });
    const states = recordStates();
    await useHomeImportStore.getState().importFromYoutube(URL_TYPED);
    states.unsubscribe();
    expect(states.seen.filter((line) => line.startsWith("downloading"))).toStrictEqual([
      "downloading 15 Downloading from YouTube…",
      "downloading 75 video 80%",
      "downloading 75 audio 10%",
      "downloading 82.5 audio 90%",
    ]);
  });

  it("does not start a second import while one runs", async () => {
    let release: () => void = () => {};
    const bridge = installBridge({
      projects_list: () => new Promise((resolve) => (release = () => resolve([]))),
      youtube_validate_url: valid,
      projects_create: (input) => ({ id: "p1", name: input.name }),
      youtube_download: () => ({ filePath: "/t/a.mp4", fileName: "a.mp4", fileSizeBytes: 1, title: "a" }),
      video_import_file: () => video("v1", "a.mp4"),
    });
    const first = useHomeImportStore.getState().importFromYoutube(URL_TYPED);
    await useHomeImportStore.getState().importFromComputer([{ path: "/v/b.mp4", fileName: "b.mp4", fileSizeBytes: 1, extension: "mp4", mimeType: "video/mp4", durationSeconds: null }]);
    await vi.waitFor(() => expect(calls(bridge.invoke, "projects_list").length).toBe(1));
    release();
    await first;
    expect(calls(bridge.invoke, "projects_create")).toStrictEqual([{ name: "YouTube dQw4w9WgXcQ" }]);
  });
});

describe("the copy of a Home import", () => {
  const file = (name: string) => ({ path: `/v/${name}`, fileName: name, fileSizeBytes: 1, extension: "mp4", mimeType: "video/mp4", durationSeconds: null });
  const progressOf = (jobId: string, bytesProcessed: number, totalBytes: number, phase = "importing") => ({
    jobId,
    projectId: "p1",
    fileName: "a.mp4",
    bytesProcessed,
    totalBytes,
    phase,
    progressPercent: totalBytes > 0 ? (bytesProcessed / totalBytes) * 100 : 0,
  });

  /** A bridge whose copies wait until the test settles them. */
  function copyingBridge(extra: Record<string, (input: Record<string, unknown>) => unknown> = {}) {
    const copies: { jobId: string; resolve: (v: ImportedVideo) => void; reject: (e: unknown) => void }[] = [];
    const bridge = installBridge({
      projects_list: () => [],
      projects_create: (input) => ({ id: "p1", name: input.name }),
      projects_delete: () => null,
      projects_overview: () => ({ workspace: { root: "/w", projectCount: 0 }, projects: [], recentProjects: [] }),
      video_import_file: (input) => new Promise((resolve, reject) => copies.push({ jobId: input.jobId as string, resolve, reject })),
      ...extra,
    });
    return { ...bridge, copies };
  }

  it("shows the bytes copied and moves the bar with them", async () => {
    const bridge = copyingBridge();
    const running = useHomeImportStore.getState().importFromComputer([file("a.mp4"), file("b.mp4")]);
    await vi.waitFor(() => expect(bridge.copies).toHaveLength(1));
    const jobId = bridge.copies[0]!.jobId;
    bridge.emit("video-import-progress", progressOf("another-job", 90, 100));
    bridge.emit("video-import-progress", progressOf(jobId, 0, 0, "validating"));
    bridge.emit("video-import-progress", progressOf(jobId, 512 * 2 ** 20, 2 * 2 ** 30));
    expect(useHomeImportStore.getState()).toMatchObject({
      phase: "importing",
      message: "Copying video…",
      progressPercent: 40 + 55 * 0.125,
      copy: { jobId, bytesCopied: 512 * 2 ** 20, totalBytes: 2 * 2 ** 30, fileNumber: 1, fileCount: 2, cancelRequested: false },
    });
    bridge.copies[0]!.resolve(video("v1", "a.mp4"));
    await vi.waitFor(() => expect(bridge.copies).toHaveLength(2));
    expect(useHomeImportStore.getState().copy).toMatchObject({ fileNumber: 2, bytesCopied: 0 });
    expect(useHomeImportStore.getState().progressPercent).toBe(67.5);
    bridge.copies[1]!.resolve(video("v2", "b.mp4"));
    await running;
    expect(useHomeImportStore.getState()).toMatchObject({ phase: "complete", copy: null });
    expect(bridge.listeners("video-import-progress")).toBe(0);
  });

  it("Cancel asks once, ends without an error and leaves no empty project", async () => {
    let answer: (stopped: boolean) => void = () => {};
    const bridge = copyingBridge({ video_import_cancel: () => new Promise((resolve) => (answer = resolve)) });
    useToastStore.setState({ toasts: [] });
    const running = useHomeImportStore.getState().importFromComputer([file("a.mp4")]);
    await vi.waitFor(() => expect(bridge.copies).toHaveLength(1));
    const jobId = bridge.copies[0]!.jobId;
    void useHomeImportStore.getState().cancelCopy();
    void useHomeImportStore.getState().cancelCopy();
    for (let mib = 1; mib <= 37; mib++) bridge.emit("video-import-progress", progressOf(jobId, mib << 20, 100 << 20));
    expect(calls(bridge.invoke, "video_import_cancel")).toStrictEqual([{ jobId }]);
    expect(useHomeImportStore.getState().copy?.cancelRequested).toBe(true);
    answer(true);
    bridge.copies[0]!.reject({ code: "IMPORT_CANCELLED", message: "Import was cancelled." });
    await running;
    expect(calls(bridge.invoke, "projects_delete")).toStrictEqual([{ id: "p1" }]);
    expect(useHomeImportStore.getState()).toMatchObject({ phase: "idle", error: null, isBusy: false, copy: null, navigationTarget: null });
    expect(useToastStore.getState().toasts.map((t) => t.text)).toStrictEqual(["Import cancelled — nothing was kept."]);
  });

  it.each<[string, unknown, string]>([
    ["a failed copy", { code: "WRITE_FAILED", message: "Failed to copy video file: No space left on device" }, "Failed to copy video file: No space left on device"],
    ["a copy stopped by someone else", { code: "IMPORT_CANCELLED", message: "Import was cancelled." }, "Import was cancelled."],
  ])("%s removes the project it made and shows why", async (_name, failure, shown) => {
    const bridge = copyingBridge();
    const running = useHomeImportStore.getState().importFromComputer([file("a.mp4")]);
    await vi.waitFor(() => expect(bridge.copies).toHaveLength(1));
    bridge.copies[0]!.reject(failure);
    await running;
    expect(calls(bridge.invoke, "projects_delete")).toStrictEqual([{ id: "p1" }]);
    expect(useHomeImportStore.getState()).toMatchObject({ phase: "error", error: shown });
  });

  it("a project that already holds a video stays when a later copy fails", async () => {
    const bridge = copyingBridge();
    const running = useHomeImportStore.getState().importFromComputer([file("a.mp4"), file("b.mp4")]);
    await vi.waitFor(() => expect(bridge.copies).toHaveLength(1));
    bridge.copies[0]!.resolve(video("v1", "a.mp4"));
    await vi.waitFor(() => expect(bridge.copies).toHaveLength(2));
    bridge.copies[1]!.reject({ code: "READ_FAILED", message: "Failed to open source file: Permission denied" });
    await running;
    expect(calls(bridge.invoke, "projects_delete")).toStrictEqual([]);
    expect(useHomeImportStore.getState()).toMatchObject({ phase: "error", error: "Failed to open source file: Permission denied" });
  });

  it("a failed YouTube download removes the project it made", async () => {
    const bridge = copyingBridge({
      youtube_validate_url: () => ({ valid: true, videoId: "dQw4w9WgXcQ", normalizedUrl: "https://www.youtube.com/watch?v=dQw4w9WgXcQ", errorMessage: null }),
      youtube_download: () => {
        throw { code: "YTDLP_FAILED", message: "YouTube download failed: ERROR: Private video" };
      },
    });
    await useHomeImportStore.getState().importFromYoutube("https://youtu.be/dQw4w9WgXcQ");
    expect(calls(bridge.invoke, "projects_delete")).toStrictEqual([{ id: "p1" }]);
    expect(useHomeImportStore.getState()).toMatchObject({ phase: "error", error: "YouTube download failed: ERROR: Private video" });
  });

  it("nothing is removed when the project could not even be made", async () => {
    const bridge = installBridge({
      projects_list: () => [],
      projects_create: () => {
        throw { code: "CREATE_FAILED", message: "Failed to create project directory: Read-only file system" };
      },
    });
    await useHomeImportStore.getState().importFromComputer([file("a.mp4")]);
    expect(calls(bridge.invoke, "projects_delete")).toStrictEqual([]);
    expect(useHomeImportStore.getState()).toMatchObject({ phase: "error", error: "Failed to create project directory: Read-only file system" });
  });
});
