// The application-wide shorts job: the one generation the interface tracks (shown by the banner
// on every screen and by the Studio of its video), and the caption re-renders ("burns") of
// single shorts that downloads wait for. Its event listeners are subscribed once and kept for
// the life of the page.
import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";

import { invoke, listen } from "../bridge/client";
import { errorMessage } from "../bridge/errors";
import type {
  GeneratedShort,
  ShortReadyPayload,
  ShortsCompletePayload,
  ShortsConfig,
  ShortsErrorPayload,
  ShortsJobIds,
  ShortsProgressPayload,
} from "../bridge/shortsTypes";
import { sortByClipIndex } from "../lib/shorts";
import { useProjectsStore } from "./projects";

export type ShortsJobPhase = "idle" | "generating" | "complete" | "error";

export interface ShortsJob {
  phase: ShortsJobPhase;
  jobId: string | null;
  projectId: string | null;
  videoId: string | null;
  progressPercent: number;
  message: string;
  currentClip: number;
  totalClips: number;
  error: string | null;
  shorts: GeneratedShort[];
  config: ShortsConfig | null;
}

/** How long a download waits for a short's caption re-render before it saves the copy it has. */
export const CAPTION_BURN_CAP_MS = 180_000;

export const IDLE_JOB: ShortsJob = {
  phase: "idle",
  jobId: null,
  projectId: null,
  videoId: null,
  progressPercent: 0,
  message: "",
  currentClip: 0,
  totalClips: 0,
  error: null,
  shorts: [],
  config: null,
};

export function doneMessage(count: number): string {
  return `Done — ${count} shorts ready`;
}

export interface ShortsJobState {
  job: ShortsJob;
  listenersReady: boolean;
  /** Increases with every finished caption re-render ("shorts-short-updated"). */
  captionBurnTick: number;
  /** Shorts whose caption re-render is running. */
  burningShortIds: string[];

  /** Subscribes the shorts events once; later calls share the first subscription. */
  ensureListeners: () => Promise<void>;
  /** Starts a generation with a new job id and tracks it (replacing the job tracked before). */
  startGeneration: (projectId: string, videoId: string, config: ShortsConfig) => Promise<void>;
  /** The shorts a Studio loaded for a video: they become the job's shorts (phase "complete" when there are any). */
  hydrate: (projectId: string, videoId: string, shorts: GeneratedShort[]) => void;
  /** Back to "idle". */
  reset: () => void;
  /** Back to "idle" when the tracked job belongs to `projectId` (its project was deleted). */
  resetIfProject: (projectId: string) => void;
  /** Puts an edited copy in place of the held one with the same id. */
  replaceShort: (short: GeneratedShort) => void;
  /** A caption re-render of `shortId` starts; it ends with its update event or after the cap. */
  markCaptionBurning: (shortId: string) => void;
  /** Ends a burn without an update (its request failed): waiters get the copy held, or `fallback`. */
  cancelCaptionBurn: (shortId: string) => void;
  /**
   * Resolves with the newest copy of `short` once its caption re-render has ended: the updated
   * short when its update arrives, the copy held when the cap passes (else `short`), and `short`
   * itself at once when no re-render is running.
   */
  waitForCaptionBurn: (short: GeneratedShort) => Promise<GeneratedShort>;
}

export type ShortsJobStore = StoreApi<ShortsJobState>;

function newJobId(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = ((b[6] ?? 0) & 0x0f) | 0x40;
  b[8] = ((b[8] ?? 0) & 0x3f) | 0x80;
  const hex = [...b].map((x) => x.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

interface BurnWaiter {
  fallback: GeneratedShort;
  resolve: (short: GeneratedShort) => void;
}

export function createShortsJobStore(): ShortsJobStore {
  // Subscriptions and burn bookkeeping live with the store, not in its state: they hold functions.
  let subscribing: Promise<void> | null = null;
  const burnTimers = new Map<string, ReturnType<typeof setTimeout>>();
  const burnWaiters = new Map<string, BurnWaiter[]>();

  return createStore<ShortsJobState>()((set, get) => {
    const heldCopy = (shortId: string) => get().job.shorts.find((s) => s.id === shortId);

    /** Ends the burn of `shortId`; its waiters get `updated`, else the held copy, else their own. */
    const endBurn = (shortId: string, updated?: GeneratedShort) => {
      const timer = burnTimers.get(shortId);
      if (timer !== undefined) clearTimeout(timer);
      burnTimers.delete(shortId);
      const waiters = burnWaiters.get(shortId) ?? [];
      burnWaiters.delete(shortId);
      set((s) => ({ burningShortIds: s.burningShortIds.filter((id) => id !== shortId) }));
      const held = heldCopy(shortId);
      for (const w of waiters) w.resolve(updated ?? held ?? w.fallback);
    };

    /**
     * Events of another job are ignored while the tracked one is still running: a generation
     * started earlier may still be reporting, and must not take over the banner or fail it.
     */
    const concernsTrackedJob = (ids: ShortsJobIds) => {
      const { job } = get();
      return job.phase !== "generating" || job.jobId === null || job.jobId === ids.jobId;
    };

    const onProgress = (p: ShortsProgressPayload) => {
      if (!concernsTrackedJob(p)) return;
      set((s) => ({
        job: {
          ...s.job,
          phase: "generating",
          jobId: p.jobId,
          projectId: p.projectId,
          videoId: p.videoId,
          progressPercent: p.progressPercent,
          message: p.message,
          currentClip: p.currentClip,
          totalClips: p.totalClips,
          error: null,
        },
      }));
    };

    const onShortReady = (p: ShortReadyPayload) => {
      if (!concernsTrackedJob(p)) return;
      set((s) => {
        const held = s.job.shorts.find((x) => x.id === p.short.id);
        // A caption edit that finished meanwhile stays: its "_edit_" file is the newer one.
        const keepHeld = held !== undefined && held.fileName.includes("_edit_");
        const others = s.job.shorts.filter((x) => x.id !== p.short.id);
        const shorts = sortByClipIndex([...others, keepHeld ? held : p.short]);
        return { job: { ...s.job, phase: "generating", jobId: p.jobId, projectId: p.projectId, videoId: p.videoId, shorts } };
      });
    };

    const onComplete = (p: ShortsCompletePayload) => {
      if (!concernsTrackedJob(p)) return;
      set((s) => {
        const held = new Map(s.job.shorts.map((x) => [x.id, x]));
        return {
          job: {
            ...s.job,
            phase: "complete",
            jobId: p.jobId,
            projectId: p.projectId,
            videoId: p.videoId,
            progressPercent: 100,
            message: doneMessage(p.shorts.length),
            error: null,
            shorts: p.shorts.map((x) => held.get(x.id) ?? x),
          },
        };
      });
      void useProjectsStore.getState().loadAll();
    };

    const onError = (p: ShortsErrorPayload) => {
      if (!concernsTrackedJob(p)) return;
      set((s) => ({
        job: { ...s.job, phase: "error", jobId: p.jobId, projectId: p.projectId, videoId: p.videoId, error: p.message, message: p.message },
      }));
    };

    const onShortUpdated = (updated: GeneratedShort) => {
      set((s) => ({
        job: { ...s.job, shorts: s.job.shorts.map((x) => (x.id === updated.id ? updated : x)) },
        captionBurnTick: s.captionBurnTick + 1,
      }));
      endBurn(updated.id, updated);
    };

    return {
      job: IDLE_JOB,
      listenersReady: false,
      captionBurnTick: 0,
      burningShortIds: [],

      ensureListeners: () => {
        if (subscribing) return subscribing;
        subscribing = Promise.all([
          listen("shorts-generation-progress", onProgress),
          listen("shorts-generation-short-ready", onShortReady),
          listen("shorts-generation-complete", onComplete),
          listen("shorts-generation-error", onError),
          listen("shorts-short-updated", onShortUpdated),
        ]).then(
          () => set({ listenersReady: true }),
          (reason: unknown) => {
            // Nothing was subscribed for good; the next call tries again.
            subscribing = null;
            console.error("[Vantora] could not listen to shorts events", reason);
          },
        );
        return subscribing;
      },

      startGeneration: async (projectId, videoId, config) => {
        const jobId = newJobId();
        set({
          job: {
            phase: "generating",
            jobId,
            projectId,
            videoId,
            progressPercent: 2,
            message: "Preparing…",
            currentClip: 0,
            totalClips: 0,
            error: null,
            shorts: [],
            config,
          },
        });
        await get().ensureListeners();
        try {
          await invoke("shorts_generate", { projectId, videoId, jobId, config });
        } catch (reason) {
          const message = errorMessage(reason);
          set((s) => (s.job.jobId === jobId ? { job: { ...s.job, phase: "error", error: message, message } } : {}));
        }
      },

      hydrate: (projectId, videoId, shorts) => {
        const { job } = get();
        // A running generation keeps its own state; the Studio of its video merges its shorts.
        if (job.phase === "generating") return;
        if (shorts.length === 0) {
          set({ job: { ...job, shorts } });
          return;
        }
        set({
          job: {
            ...job,
            phase: "complete",
            projectId,
            videoId,
            progressPercent: 100,
            message: doneMessage(shorts.length),
            error: null,
            shorts,
          },
        });
      },

      reset: () => set({ job: IDLE_JOB }),

      resetIfProject: (projectId) => {
        if (get().job.projectId === projectId) set({ job: IDLE_JOB });
      },

      replaceShort: (short) =>
        set((s) => ({ job: { ...s.job, shorts: s.job.shorts.map((x) => (x.id === short.id ? short : x)) } })),

      markCaptionBurning: (shortId) => {
        const running = burnTimers.get(shortId);
        if (running !== undefined) clearTimeout(running);
        burnTimers.set(
          shortId,
          setTimeout(() => endBurn(shortId), CAPTION_BURN_CAP_MS),
        );
        set((s) => (s.burningShortIds.includes(shortId) ? {} : { burningShortIds: [...s.burningShortIds, shortId] }));
      },

      cancelCaptionBurn: (shortId) => endBurn(shortId),

      waitForCaptionBurn: (short) => {
        if (!get().burningShortIds.includes(short.id)) return Promise.resolve(short);
        return new Promise<GeneratedShort>((resolve) => {
          const waiters = burnWaiters.get(short.id) ?? [];
          waiters.push({ fallback: short, resolve });
          burnWaiters.set(short.id, waiters);
        });
      },
    };
  });
}

/** The one job store of the page. */
export const shortsJobStore = createShortsJobStore();

export function useShortsJob<T>(selector: (state: ShortsJobState) => T): T {
  return useStore(shortsJobStore, selector);
}
