// The Studio of one video: its shorts on screen and the one picked, the drafts of that short
// (text, caption lines, caption spot), the settings of the next generation, and the edits sent to
// the back end with their outcomes. One store per open Studio, so another video starts clean.
import { createStore, type StoreApi } from "zustand/vanilla";

import { getShellKind, invoke, saveThroughBrowser } from "../bridge/client";
import { toAppError } from "../bridge/errors";
import type { CaptionLine, GeneratedShort, ShortsConfig } from "../bridge/shortsTypes";
import type { AppError } from "../bridge/types";
import type { CaptionBounds } from "../lib/framing";
import { friendlyShortsMessage } from "../lib/friendlyErrors";
import {
  clampCaptionPosition,
  DEFAULT_SHORTS_CONFIG,
  initialCaptionPosition,
  nonBlankLines,
  replaceShort,
  type CaptionPosition,
} from "../lib/shorts";
import { shortsJobStore, type ShortsJobStore } from "./shortsJob";

/** The outcome of one edit action, shown next to its button. */
export type EditStatus = { kind: "idle" } | { kind: "running" } | { kind: "done"; text: string } | { kind: "failed"; text: string };

export const IDLE: EditStatus = { kind: "idle" };

/** A status that belongs to one short, so switching shorts does not show another's outcome. */
export type ShortStatus = { shortId: string; status: EditStatus } | null;

export type DownloadState = { kind: "idle" } | { kind: "busy" } | { kind: "saved"; path: string } | { kind: "failed"; message: string };

/** The status `entry` holds for `shortId`; idle when it belongs to another short. */
export function statusFor(entry: ShortStatus, shortId: string | undefined): EditStatus {
  return entry && entry.shortId === shortId ? entry.status : IDLE;
}

export interface StudioEditingState {
  shorts: GeneratedShort[];
  selectedId: string | null;
  /** Goes up with every re-rendered file, so the page loads it again instead of its cached copy. */
  mediaVersion: number;
  settings: ShortsConfig;
  /** A caption template tried on the selected short, not yet made with it. */
  previewStyle: string | null;
  position: CaptionPosition;
  /** The caption was dragged since the short was picked or its spot saved. */
  moved: boolean;
  textDraft: string;
  captionDraft: CaptionLine[];
  textStatus: ShortStatus;
  captionsStatus: ShortStatus;
  positionStatus: ShortStatus;
  downloads: Record<string, DownloadState>;

  /** Puts `list` on screen; the selection stays when its short is still there, else the first is picked. */
  showShorts: (list: GeneratedShort[]) => void;
  select: (shortId: string) => void;
  changeSettings: (patch: Partial<ShortsConfig>) => void;
  /** The template is tried on the selected short; an undragged caption goes to the template's spot. */
  chooseTemplate: (style: string) => void;
  /** Empties the list and starts making this video's shorts with the settings. */
  startGeneration: () => void;
  editText: (text: string) => void;
  editCaptionLine: (index: number, text: string) => void;
  moveCaption: (position: CaptionPosition) => void;
  endCaptionMove: () => void;
  applyText: () => Promise<void>;
  applyCaptions: () => Promise<void>;
  /** Saves the caption spot, kept within `bounds`, then waits for the short's re-render. */
  applyPosition: (bounds: CaptionBounds) => Promise<void>;
  /** Saves the newest file of the short, once a caption re-render under way has finished. */
  download: (short: GeneratedShort) => Promise<void>;
}

export type StudioEditingStore = StoreApi<StudioEditingState>;

export function selectedShort(state: Pick<StudioEditingState, "shorts" | "selectedId">): GeneratedShort | null {
  return state.shorts.find((s) => s.id === state.selectedId) ?? null;
}

const captionsKey = (short: GeneratedShort | null) => (short ? `${short.id}|${JSON.stringify(short.captions)}` : "");

/**
 * The state with another list or selection: a newly picked short starts from its own caption
 * spot and text; the caption lines are the selected short's own again once those lines change.
 */
function withShorts(state: StudioEditingState, shorts: GeneratedShort[], selectedId: string | null): Partial<StudioEditingState> {
  const next: Partial<StudioEditingState> = { shorts, selectedId };
  const short = selectedShort({ shorts, selectedId });
  if (short && selectedId !== state.selectedId) {
    Object.assign(next, { previewStyle: null, position: initialCaptionPosition(short, short.captionStyle), moved: false, textDraft: short.overlayText });
  }
  if (captionsKey(short) !== captionsKey(selectedShort(state))) next.captionDraft = short ? short.captions.map((l) => ({ ...l })) : [];
  return next;
}

const running = (shortId: string): ShortStatus => ({ shortId, status: { kind: "running" } });
const done = (shortId: string, text: string): ShortStatus => ({ shortId, status: { kind: "done", text } });
const failed = (shortId: string, text: string): ShortStatus => ({ shortId, status: { kind: "failed", text } });

export function createStudioEditingStore(projectId: string, videoId: string, jobs: ShortsJobStore = shortsJobStore): StudioEditingStore {
  return createStore<StudioEditingState>()((set, get) => {
    /** A short the back end changed, on screen and in the job store alike, with what came of it. */
    const putShort = (short: GeneratedShort, outcome: (s: StudioEditingState) => Partial<StudioEditingState>) => {
      set((s) => ({ ...withShorts(s, replaceShort(s.shorts, short), s.selectedId), ...outcome(s) }));
      jobs.getState().replaceShort(short);
    };

    /** Sends an edit of the selected short that the back end answers with the short re-rendered. */
    const rerender = async (
      status: "textStatus" | "captionsStatus",
      send: (shortId: string) => Promise<GeneratedShort>,
      doneText: string,
      failedText: (failure: AppError) => string,
    ) => {
      const short = selectedShort(get());
      if (!short) return;
      const shortId = short.id;
      const patch = (entry: ShortStatus): Partial<StudioEditingState> => ({ [status]: entry });
      set(patch(running(shortId)));
      try {
        const updated = await send(shortId);
        putShort(updated, (s) => ({ mediaVersion: s.mediaVersion + 1, ...patch(done(shortId, doneText)) }));
      } catch (reason) {
        set(patch(failed(shortId, failedText(toAppError(reason)))));
      }
    };

    return {
      shorts: [],
      selectedId: null,
      mediaVersion: 0,
      settings: DEFAULT_SHORTS_CONFIG,
      previewStyle: null,
      position: { x: 50, y: 50 },
      moved: false,
      textDraft: "",
      captionDraft: [],
      textStatus: null,
      captionsStatus: null,
      positionStatus: null,
      downloads: {},

      showShorts: (list) =>
        set((s) => withShorts(s, list, s.selectedId !== null && list.some((x) => x.id === s.selectedId) ? s.selectedId : (list[0]?.id ?? null))),
      select: (shortId) => set((s) => withShorts(s, s.shorts, shortId)),
      changeSettings: (patch) => set((s) => ({ settings: { ...s.settings, ...patch } })),
      chooseTemplate: (style) =>
        set((s) => {
          const short = selectedShort(s);
          return { settings: { ...s.settings, captionStyle: style }, previewStyle: style, ...(!s.moved && short ? { position: initialCaptionPosition(short, style) } : {}) };
        }),
      startGeneration: () => {
        set((s) => ({ ...withShorts(s, [], null), downloads: {} }));
        void jobs.getState().startGeneration(projectId, videoId, get().settings);
      },
      editText: (text) => set({ textDraft: text }),
      editCaptionLine: (index, text) => set((s) => ({ captionDraft: s.captionDraft.map((l, j) => (j === index ? { ...l, text } : l)) })),
      moveCaption: (position) => set({ position }),
      endCaptionMove: () => set({ moved: true }),

      applyText: () =>
        rerender(
          "textStatus",
          (shortId) => invoke("shorts_update_text", { projectId, shortId, overlayText: get().textDraft }),
          "Text applied to video!",
          (failure) => friendlyShortsMessage(failure, "Failed to apply text."),
        ),
      applyCaptions: () =>
        rerender(
          "captionsStatus",
          (shortId) => invoke("shorts_update_captions", { projectId, shortId, captions: nonBlankLines(get().captionDraft) }),
          "Captions updated — video re-rendered.",
          (failure) => `Failed: ${friendlyShortsMessage(failure)}`,
        ),

      applyPosition: async (bounds) => {
        const before = selectedShort(get());
        if (!before) return;
        const shortId = before.id;
        const spot = clampCaptionPosition(get().position, bounds);
        set({ positionStatus: running(shortId) });
        jobs.getState().markCaptionBurning(shortId);
        // Waiting starts before the request, so an update that comes quickly is not missed.
        const burned = jobs.getState().waitForCaptionBurn(before);
        try {
          const saved = await invoke("shorts_update_caption_position", { projectId, shortId, posX: spot.x, posY: spot.y });
          putShort(saved, (s) => ({
            settings: { ...s.settings, captionPosX: spot.x, captionPosY: spot.y },
            moved: false,
            positionStatus: done(shortId, "Saved. This short is updating for download — others keep making."),
          }));
        } catch (reason) {
          jobs.getState().cancelCaptionBurn(shortId);
          set({ positionStatus: failed(shortId, `Failed: ${friendlyShortsMessage(toAppError(reason))}`) });
          return;
        }
        const newest = await burned;
        set((s) => {
          const shown = newest === before ? {} : { ...withShorts(s, replaceShort(s.shorts, newest), s.selectedId), mediaVersion: s.mediaVersion + 1 };
          const stillDone = s.positionStatus?.shortId === shortId && s.positionStatus.status.kind === "done";
          return stillDone ? { ...shown, positionStatus: done(shortId, "This short is ready to download with your caption spot.") } : shown;
        });
      },

      download: async (short) => {
        const put = (state: DownloadState) => set((s) => ({ downloads: { ...s.downloads, [short.id]: state } }));
        put({ kind: "busy" });
        try {
          const current = get().shorts.find((s) => s.id === short.id) ?? short;
          const newest = await jobs.getState().waitForCaptionBurn(current);
          if ((await getShellKind()) === "browser") {
            saveThroughBrowser(newest.absolutePath, newest.fileName);
            put({ kind: "saved", path: newest.fileName });
            return;
          }
          const path = await invoke("shorts_download", { sourcePath: newest.absolutePath, fileName: newest.fileName });
          put(path ? { kind: "saved", path } : { kind: "idle" });
        } catch (reason) {
          put({ kind: "failed", message: friendlyShortsMessage(toAppError(reason)) });
        }
      },
    };
  });
}
