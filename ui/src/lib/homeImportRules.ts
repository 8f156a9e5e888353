// Rules of Home's two import flows that need no bridge: what the overlay shows, how download
// progress maps onto it, and how check results become a go-ahead or a message.
import { errorMessage, UNEXPECTED_ERROR_MESSAGE } from "../bridge/errors";
import type { YoutubeUrlCheck } from "../bridge/types";
import { formatBytes } from "./format";

export type HomeImportPhase = "idle" | "creating_project" | "importing" | "downloading" | "complete" | "error";

const PHASE_LABELS: Record<HomeImportPhase, string> = {
  idle: "",
  creating_project: "Setting up",
  importing: "Importing",
  downloading: "Downloading",
  complete: "",
  error: "Failed",
};

/** The overlay's heading for a phase ("" for the phases that show no overlay). */
export function overlayPhaseLabel(phase: HomeImportPhase): string {
  return PHASE_LABELS[phase];
}

/** The overlay is up while an import runs or has failed; "complete" shows the toast instead. */
export function isOverlayVisible(phase: HomeImportPhase): boolean {
  return phase !== "idle" && phase !== "complete";
}

/**
 * Overlay percentage for a "youtube-download-progress" event: the download fills 15 → 90 % of
 * the bar, the rest belongs to project creation and the copy. 0 → 15, 50 → 52.5, 100 → 90.
 */
export function youtubeOverlayPercent(eventPercent: number): number {
  if (!Number.isFinite(eventPercent)) return 15;
  return Math.min(90, 15 + Math.max(0, eventPercent) * 0.75);
}

/**
 * Overlay percentage while the computer import copies file `index` (0-based) of `count`, `fraction`
 * of it done: the copies share 40 → 95 % in turn. One file half copied → 67.5; the second of two,
 * just begun → 67.5.
 */
export function copyOverlayPercent(index: number, count: number, fraction: number): number {
  const share = Number.isFinite(fraction) ? Math.min(Math.max(fraction, 0), 1) : 0;
  return 40 + (55 * (index + share)) / Math.max(count, 1);
}

/** Overlay percentage while a YouTube import copies its download into the project: 90 → 99 %. */
export function youtubeCopyPercent(fraction: number): number {
  const share = Number.isFinite(fraction) ? Math.min(Math.max(fraction, 0), 1) : 0;
  return 90 + 9 * share;
}

/**
 * The bytes line of a copy: "512 MB of 2.0 GB", with "· file 2 of 3" when the import copies
 * several files.
 */
export function copyProgressText(copy: { bytesCopied: number; totalBytes: number; fileNumber: number; fileCount: number }): string {
  const bytes = `${formatBytes(copy.bytesCopied)} of ${formatBytes(copy.totalBytes)}`;
  return copy.fileCount > 1 ? `${bytes} · file ${copy.fileNumber} of ${copy.fileCount}` : bytes;
}

export type CheckOutcome<T> = { ok: true; value: T } | { ok: false; message: string };

/** The dialog's text for a check that came back invalid without a message of its own. */
export const INVALID_YOUTUBE_URL = "Invalid YouTube URL.";

function nonBlank(text: string | null | undefined): text is string {
  return typeof text === "string" && text.trim() !== "";
}

/** A URL check as the dialog takes it: the address to download (`normalizedUrl`, or what the
 * user typed when the check gave none), or the message to show. */
export function youtubeCheckOutcome(check: YoutubeUrlCheck, typed: string): CheckOutcome<string> {
  if (!check.valid) return { ok: false, message: nonBlank(check.errorMessage) ? check.errorMessage : INVALID_YOUTUBE_URL };
  return { ok: true, value: nonBlank(check.normalizedUrl) ? check.normalizedUrl : typed };
}

/** Project name for a YouTube import: "YouTube <id>", or "YouTube Import" when the check gave no id. */
export function youtubeProjectBaseName(check: YoutubeUrlCheck | null): string {
  return check?.valid && nonBlank(check.videoId) ? `YouTube ${check.videoId}` : "YouTube Import";
}

/**
 * The failure's own message, or `fallback` when it carries none. `invoke` has already turned a
 * failure without a message into the generic "An unexpected error occurred.", so that counts as none.
 */
export function failureText(reason: unknown, fallback: string): string {
  const message = errorMessage(reason, fallback);
  return message === UNEXPECTED_ERROR_MESSAGE ? fallback : message;
}
