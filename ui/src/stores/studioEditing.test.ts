import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { EventName } from "../bridge/events";
import type { CaptionLine, GeneratedShort } from "../bridge/shortsTypes";
import { captionBounds } from "../lib/framing";
import { DEFAULT_SHORTS_CONFIG } from "../lib/shorts";
import { generatedShort } from "../testing/fixtures";
import { createShortsJobStore, type ShortsJobStore } from "./shortsJob";
import { createStudioEditingStore, statusFor, type StudioEditingStore } from "./studioEditing";

const line = (text: string, startSec: number): CaptionLine => ({ text, startSec, endSec: startSec + 2 });

const short = (id: string, clipIndex: number, overrides: Partial<GeneratedShort> = {}) =>
  generatedShort(id, clipIndex, { captions: [line("hello there", 0), line("second line", 2)], ...overrides });

interface Call {
  command: string;
  input: unknown;
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

/** A bridge whose commands wait until the test answers them; every call is kept, in order. */
function installBridge() {
  const calls: Call[] = [];
  const handlers = new Map<string, ((e: { event: string; payload: unknown }) => void)[]>();
  const invoke = vi.fn(async (command: string, args?: { input: unknown }) => {
    if (command === "app_get_shell") return { kind: "window" };
    return new Promise((resolve, reject) => calls.push({ command, input: args?.input, resolve, reject }));
  });
  const listen = vi.fn(async (event: string, handler: (e: { event: string; payload: unknown }) => void) => {
    handlers.set(event, [...(handlers.get(event) ?? []), handler]);
    return () => {};
  });
  vi.stubGlobal("window", { __VANTORA__: { invoke, listen, assetUrl: (p: string) => p } });
  return {
    calls,
    /** The one unanswered call of `command`. */
    pending: (command: string) => {
      const waiting = calls.filter((c) => c.command === command);
      expect(waiting).toHaveLength(1);
      return waiting[0]!;
    },
    emit: (event: EventName, payload: unknown) => {
      for (const h of handlers.get(event) ?? []) h({ event, payload });
    },
  };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

let bridge: ReturnType<typeof installBridge>;
let jobs: ShortsJobStore;
let store: StudioEditingStore;
const state = () => store.getState();

beforeEach(async () => {
  bridge = installBridge();
  jobs = createShortsJobStore();
  await jobs.getState().ensureListeners();
  jobs.getState().hydrate("p1", "v1", [short("a", 0), short("b", 1)]);
  store = createStudioEditingStore("p1", "v1", jobs);
  state().showShorts([short("a", 0), short("b", 1)]);
});

afterEach(() => vi.unstubAllGlobals());

describe("the shorts on screen", () => {
  it("a picked short starts from its own text, lines and caption spot; a list without it picks the first", () => {
    const b = short("b", 1, { overlayText: "Follow Me", captionStyle: "karaoke", renderConfig: { ...DEFAULT_SHORTS_CONFIG, captionPosX: 30, captionPosY: 70 } });
    state().showShorts([short("a", 0), b]);
    expect(state()).toMatchObject({ selectedId: "a", textDraft: "", position: { x: 50, y: 50 } });
    state().moveCaption({ x: 10, y: 10 });
    state().endCaptionMove();
    state().select("b");
    expect(state()).toMatchObject({ selectedId: "b", textDraft: "Follow Me", position: { x: 30, y: 70 }, moved: false, captionDraft: b.captions });
    state().showShorts([short("c", 2)]);
    expect(state().selectedId).toBe("c");
  });
});

describe("edits that succeed", () => {
  it("applying text sends the draft, shows the re-rendered short everywhere and keeps the caption lines being edited", async () => {
    state().editText("Follow Me");
    state().editCaptionLine(1, "second line, fixed");
    const applying = state().applyText();
    expect(statusFor(state().textStatus, "a")).toStrictEqual({ kind: "running" });
    const call = bridge.pending("shorts_update_text");
    expect(call.input).toStrictEqual({ projectId: "p1", shortId: "a", overlayText: "Follow Me" });

    const updated = short("a", 0, { overlayText: "Follow Me", fileName: "short_001_edit_1.mp4" });
    call.resolve(updated);
    await applying;
    expect(statusFor(state().textStatus, "a")).toStrictEqual({ kind: "done", text: "Text applied to video!" });
    expect(state().shorts[0]).toBe(updated);
    expect(jobs.getState().job.shorts[0]).toBe(updated);
    expect(state().mediaVersion).toBe(1);
    expect(state().captionDraft.map((l) => l.text)).toStrictEqual(["hello there", "second line, fixed"]);
  });

  it("applying captions sends only the lines with words and then shows the short's new lines", async () => {
    state().editCaptionLine(0, "Hello there!");
    state().editCaptionLine(1, "  ");
    const applying = state().applyCaptions();
    const call = bridge.pending("shorts_update_captions");
    expect(call.input).toStrictEqual({ projectId: "p1", shortId: "a", captions: [line("Hello there!", 0)] });

    call.resolve(short("a", 0, { captions: [line("Hello there!", 0)] }));
    await applying;
    expect(statusFor(state().captionsStatus, "a")).toStrictEqual({ kind: "done", text: "Captions updated — video re-rendered." });
    expect(state().captionDraft).toStrictEqual([line("Hello there!", 0)]);
    expect(state().mediaVersion).toBe(1);
  });

  it("saving the caption spot keeps it within the frame and for the next generation, then says when the short is ready", async () => {
    state().moveCaption({ x: 99, y: 40 });
    state().endCaptionMove();
    const saving = state().applyPosition(captionBounds());
    expect(jobs.getState().burningShortIds).toStrictEqual(["a"]);
    const call = bridge.pending("shorts_update_caption_position");
    expect(call.input).toStrictEqual({ projectId: "p1", shortId: "a", posX: 92, posY: 40 });

    call.resolve(short("a", 0, { renderConfig: { ...DEFAULT_SHORTS_CONFIG, captionPosX: 92, captionPosY: 40 } }));
    await flush();
    expect(state()).toMatchObject({ moved: false, settings: { captionPosX: 92, captionPosY: 40 }, mediaVersion: 0 });
    expect(statusFor(state().positionStatus, "a")).toStrictEqual({ kind: "done", text: "Saved. This short is updating for download — others keep making." });

    const burned = short("a", 0, { fileName: "short_001_edit_2.mp4" });
    bridge.emit("shorts-short-updated", burned);
    await saving;
    expect(state().shorts[0]).toBe(burned);
    expect(state().mediaVersion).toBe(1);
    expect(statusFor(state().positionStatus, "a")).toStrictEqual({ kind: "done", text: "This short is ready to download with your caption spot." });
  });

  it("a download saves the short's file where the user chose", async () => {
    const downloading = state().download(state().shorts[1]!);
    expect(state().downloads.b).toStrictEqual({ kind: "busy" });
    await flush();
    const call = bridge.pending("shorts_download");
    expect(call.input).toStrictEqual({ sourcePath: "/w/p1/Export/short_002_30s.mp4", fileName: "short_002_30s.mp4" });
    call.resolve("/home/u/Videos/short_002_30s.mp4");
    await downloading;
    expect(state().downloads.b).toStrictEqual({ kind: "saved", path: "/home/u/Videos/short_002_30s.mp4" });
  });
});

describe("a failed bridge call", () => {
  const failure = { code: "FFMPEG_FAILED", message: "[libx264 @ 0x55d0] Error while filtering" };
  const rendered = "FFmpeg could not render this short. Check that the project's video is still there and plays, then try again.";

  it.each<[string, (s: StudioEditingStore) => Promise<void>, string, (s: StudioEditingStore) => unknown, unknown]>([
    ["text", (s) => s.getState().applyText(), "shorts_update_text", (s) => statusFor(s.getState().textStatus, "a"), { kind: "failed", text: rendered }],
    ["captions", (s) => s.getState().applyCaptions(), "shorts_update_captions", (s) => statusFor(s.getState().captionsStatus, "a"), { kind: "failed", text: `Failed: ${rendered}` }],
    ["caption spot", (s) => s.getState().applyPosition(captionBounds()), "shorts_update_caption_position", (s) => statusFor(s.getState().positionStatus, "a"), { kind: "failed", text: `Failed: ${rendered}` }],
    ["download", (s) => s.getState().download(s.getState().shorts[0]!), "shorts_download", (s) => s.getState().downloads.a, { kind: "failed", message: rendered }],
  ])("of %s shows the error and loses nothing", async (_name, act, command, outcome, expected) => {
    state().editText("Follow Me");
    state().editCaptionLine(0, "Hello there!");
    state().moveCaption({ x: 40, y: 30 });
    state().endCaptionMove();
    const before = state();

    const acting = act(store);
    await flush();
    bridge.pending(command).reject(failure);
    await acting;
    expect(outcome(store)).toStrictEqual(expected);
    const after = state();
    expect([after.shorts, after.textDraft, after.captionDraft, after.position, after.moved, after.settings, after.mediaVersion]).toStrictEqual([
      before.shorts,
      "Follow Me",
      before.captionDraft,
      { x: 40, y: 30 },
      true,
      DEFAULT_SHORTS_CONFIG,
      0,
    ]);
    expect(jobs.getState().burningShortIds).toStrictEqual([]);
    expect(jobs.getState().job.shorts).toStrictEqual([short("a", 0), short("b", 1)]);
  });

  it("of text without a message of its own says the text was not applied", async () => {
    const applying = state().applyText();
    bridge.pending("shorts_update_text").reject({ code: "IO_ERROR", message: "" });
    await applying;
    expect(statusFor(state().textStatus, "a")).toStrictEqual({ kind: "failed", text: "Failed to apply text." });
  });
});

describe("a second edit while one runs", () => {
  it("a download and a text edit during a caption spot's re-render both get the re-rendered short", async () => {
    const saving = state().applyPosition(captionBounds());
    bridge.pending("shorts_update_caption_position").resolve(short("a", 0));
    await flush();

    // The download waits for the re-render instead of saving the file about to be replaced.
    const downloading = state().download(state().shorts[0]!);
    await flush();
    expect(bridge.calls.some((c) => c.command === "shorts_download")).toBe(false);

    state().editText("Follow Me");
    const applying = state().applyText();
    const withText = short("a", 0, { overlayText: "Follow Me", fileName: "short_001_edit_3.mp4" });
    bridge.pending("shorts_update_text").resolve(withText);
    await applying;
    expect(statusFor(state().textStatus, "a")).toMatchObject({ kind: "done" });
    expect(statusFor(state().positionStatus, "a")).toMatchObject({ kind: "done", text: "Saved. This short is updating for download — others keep making." });

    const burned = short("a", 0, { overlayText: "Follow Me", fileName: "short_001_edit_4.mp4" });
    bridge.emit("shorts-short-updated", burned);
    await saving;
    await flush();
    expect(bridge.pending("shorts_download").input).toStrictEqual({ sourcePath: "/w/p1/Export/short_001_edit_4.mp4", fileName: "short_001_edit_4.mp4" });
    bridge.pending("shorts_download").resolve(null);
    await downloading;
    expect(state().downloads.a).toStrictEqual({ kind: "idle" });
    expect(state().shorts[0]).toBe(burned);
    expect(state().mediaVersion).toBe(2);
    expect(statusFor(state().positionStatus, "a")).toMatchObject({ text: "This short is ready to download with your caption spot." });
  });

  it("picking another short while an edit runs keeps that short's drafts and the first short's outcome", async () => {
    state().editText("For a");
    const applying = state().applyText();
    state().select("b");
    state().editText("For b");
    expect(statusFor(state().textStatus, "b")).toStrictEqual({ kind: "idle" });

    bridge.pending("shorts_update_text").resolve(short("a", 0, { overlayText: "For a" }));
    await applying;
    expect(state()).toMatchObject({ selectedId: "b", textDraft: "For b" });
    expect(state().shorts.map((s) => s.overlayText)).toStrictEqual(["For a", ""]);
    expect(statusFor(state().textStatus, "b")).toStrictEqual({ kind: "idle" });
    expect(statusFor(state().textStatus, "a")).toStrictEqual({ kind: "done", text: "Text applied to video!" });
  });
});

describe("a new generation", () => {
  it("empties the list and the downloads and starts with the chosen settings", async () => {
    const downloading = state().download(state().shorts[0]!);
    await flush();
    bridge.pending("shorts_download").resolve("/x.mp4");
    await downloading;
    state().chooseTemplate("karaoke");
    state().startGeneration();
    expect(state()).toMatchObject({ shorts: [], selectedId: null, downloads: {}, captionDraft: [] });
    await flush();
    expect(bridge.pending("shorts_generate").input).toMatchObject({ projectId: "p1", videoId: "v1", config: { ...DEFAULT_SHORTS_CONFIG, captionStyle: "karaoke" } });
  });
});
