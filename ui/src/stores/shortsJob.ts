// The application-wide shorts jobs: the latest generation (shown by the banner on every screen),
// every other generation still tracked (the banner counts the running ones; the Studio of each
// video follows its own), and the caption re-renders ("burns") of single shorts that downloads
// wait for. Its event listeners are subscribed once and kept for the life of the page.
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
  /** The latest generation: the one the banner shows. */
  job: ShortsJob;
  /** Other generations tracked meanwhile, oldest first: running ones, and finished ones until the next start or reset. */
  others: ShortsJob[];
  listenersReady: boolean;
  /** Increases with every finished caption re-render ("shorts-short-updated"). */
  captionBurnTick: number;
  /** Shorts whose caption re-render is running. */
  burningShortIds: string[];

  /** Subscribes the shorts events once; later calls share the first subscription. */
  ensureListeners: () => Promise<void>;
  /**
   * Starts a generation with a new job id and makes it the latest. A generation of another video
   * still running stays tracked among the others; one of the same video is superseded (the back
   * end cancels it) and forgotten.
   */
  startGeneration: (projectId: string, videoId: string, config: ShortsConfig) => Promise<void>;
  /** The shorts a Studio loaded for a video: they become the job's shorts (phase "complete" when there are any). */
  hydrate: (projectId: string, videoId: string, shorts: GeneratedShort[]) => void;
  /** Forgets the latest job and every finished one; a generation still running becomes the latest, else "idle". */
  reset: () => void;
  /** Forgets every job of `projectId` (its project was deleted). */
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

    // Jobs this page stopped following: a superseded generation's last events must not return.
    const forgotten = new Set<string>();

    type Jobs = Pick<ShortsJobState, "job" | "others">;

    /** `jobs` with `update` applied to the job of `ids.jobId`, taking on an unknown job first. */
    const withJob = (jobs: Jobs, ids: ShortsJobIds, update: (job: ShortsJob) => ShortsJob): Jobs | null => {
      if (forgotten.has(ids.jobId)) return null;
      if (jobs.job.jobId === ids.jobId) return { job: update(jobs.job), others: jobs.others };
      const at = jobs.others.findIndex((j) => j.jobId === ids.jobId);
      if (at >= 0) return { job: jobs.job, others: jobs.others.map((j, i) => (i === at ? update(j) : j)) };
      // A job started elsewhere (another tab, before a reload): followed from now on. It becomes
      // the latest unless the latest is still running, which keeps the banner.
      const adopted = update({ ...IDLE_JOB, phase: "generating", ...ids });
      if (jobs.job.phase === "generating") return { job: jobs.job, others: [...jobs.others, adopted] };
      return { job: adopted, others: jobs.others };
    };
    const apply = (ids: ShortsJobIds, update: (job: ShortsJob) => ShortsJob) =>
      set((s) => withJob(s, ids, update) ?? {});

    const onProgress = (p: ShortsProgressPayload) =>
      apply(p, (job) => ({
        ...job,
        phase: "generating",
        projectId: p.projectId,
        videoId: p.videoId,
        progressPercent: p.progressPercent,
        message: p.message,
        currentClip: p.currentClip,
        totalClips: p.totalClips,
        error: null,
      }));

    const onShortReady = (p: ShortReadyPayload) =>
      apply(p, (job) => {
        const held = job.shorts.find((x) => x.id === p.short.id);
        // A caption edit that finished meanwhile stays: its "_edit_" file is the newer one.
        const keepHeld = held !== undefined && held.fileName.includes("_edit_");
        const others = job.shorts.filter((x) => x.id !== p.short.id);
        const shorts = sortByClipIndex([...others, keepHeld ? held : p.short]);
        return { ...job, phase: "generating", projectId: p.projectId, videoId: p.videoId, shorts };
      });

    const onComplete = (p: ShortsCompletePayload) => {
      if (forgotten.has(p.jobId)) return;
      apply(p, (job) => {
        const held = new Map(job.shorts.map((x) => [x.id, x]));
        return {
          ...job,
          phase: "complete",
          projectId: p.projectId,
          videoId: p.videoId,
          progressPercent: 100,
          message: doneMessage(p.shorts.length),
          error: null,
          shorts: p.shorts.map((x) => held.get(x.id) ?? x),
        };
      });
      void useProjectsStore.getState().loadAll();
    };

    const onError = (p: ShortsErrorPayload) =>
      apply(p, (job) => ({ ...job, phase: "error", projectId: p.projectId, videoId: p.videoId, error: p.message, message: p.message }));

    const withShort = (job: ShortsJob, short: GeneratedShort): ShortsJob =>
      job.shorts.some((x) => x.id === short.id) ? { ...job, shorts: job.shorts.map((x) => (x.id === short.id ? short : x)) } : job;

    const onShortUpdated = (updated: GeneratedShort) => {
      set((s) => ({
        job: withShort(s.job, updated),
        others: s.others.map((j) => withShort(j, updated)),
        captionBurnTick: s.captionBurnTick + 1,
      }));
      endBurn(updated.id, updated);
    };

    /** The latest job once `job` is dropped: the newest generation still running among the others, else idle. */
    const promote = (others: ShortsJob[]): Jobs => {
      const running = others.filter((j) => j.phase === "generating");
      const latest = running[running.length - 1];
      if (!latest) return { job: IDLE_JOB, others: [] };
      return { job: latest, others: running.filter((j) => j !== latest) };
    };

    return {
      job: IDLE_JOB,
      others: [],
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
        set((s) => {
          const sameVideo = (j: ShortsJob) => j.projectId === projectId && j.videoId === videoId;
          // The back end cancels a running generation of the same video: its end is not news.
          for (const j of [s.job, ...s.others]) if (sameVideo(j) && j.phase === "generating" && j.jobId) forgotten.add(j.jobId);
          const kept = [...s.others, s.job].filter((j) => j.phase === "generating" && !sameVideo(j));
          return {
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
            others: kept,
          };
        });
        await get().ensureListeners();
        try {
          await invoke("shorts_generate", { projectId, videoId, jobId, config });
        } catch (reason) {
          const message = errorMessage(reason);
          apply({ jobId, projectId, videoId }, (job) => ({ ...job, phase: "error", error: message, message }));
        }
      },

      hydrate: (projectId, videoId, shorts) => {
        const { job, others } = get();
        // A running generation keeps its own state; the Studio of its video merges its shorts.
        if (job.phase === "generating") return;
        if (others.some((j) => j.projectId === projectId && j.videoId === videoId && j.phase === "generating")) return;
        if (shorts.length === 0) {
          set({ job: { ...job, shorts } });
          return;
        }
        set({
          job: {
            ...job,
            phase: "complete",
            // A finished job of another video gives way; its id does not carry over.
            jobId: job.projectId === projectId && job.videoId === videoId ? job.jobId : null,
            projectId,
            videoId,
            progressPercent: 100,
            message: doneMessage(shorts.length),
            error: null,
            shorts,
          },
        });
      },

      reset: () => set((s) => promote(s.others)),

      resetIfProject: (projectId) =>
        set((s) => {
          for (const j of [s.job, ...s.others]) if (j.projectId === projectId && j.jobId) forgotten.add(j.jobId);
          const others = s.others.filter((j) => j.projectId !== projectId);
          return s.job.projectId === projectId ? promote(others) : { job: s.job, others };
        }),

      replaceShort: (short) => set((s) => ({ job: withShort(s.job, short), others: s.others.map((j) => withShort(j, short)) })),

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

/** The newest tracked generation of one video (the latest job first), or null. */
export function jobOfVideo(state: Pick<ShortsJobState, "job" | "others">, projectId: string, videoId: string): ShortsJob | null {
  const mine = (j: ShortsJob) => j.projectId === projectId && j.videoId === videoId;
  if (mine(state.job)) return state.job;
  return [...state.others].reverse().find(mine) ?? null;
}

/** How many generations besides the latest are still running. */
export function othersRunning(state: Pick<ShortsJobState, "others">): number {
  return state.others.filter((j) => j.phase === "generating").length;
}

/** The one job store of the page. */
export const shortsJobStore = createShortsJobStore();

export function useShortsJob<T>(selector: (state: ShortsJobState) => T): T {
  return useStore(shortsJobStore, selector);
}
