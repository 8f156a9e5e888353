import { describe, expect, it } from "vitest";

import type { YoutubeUrlCheck } from "../bridge/types";
import { toAppError } from "../bridge/errors";
import {
  copyOverlayPercent,
  copyProgressText,
  youtubeCopyPercent,
  failureText,
  type HomeImportPhase,
  isOverlayVisible,
  overlayPhaseLabel,
  youtubeCheckOutcome,
  youtubeOverlayPercent,
  youtubeProjectBaseName,
} from "./homeImportRules";

describe("import overlay", () => {
  it.each<[HomeImportPhase, string, boolean]>([
    ["idle", "", false],
    ["creating_project", "Setting up", true],
    ["importing", "Importing", true],
    ["downloading", "Downloading", true],
    ["error", "Failed", true],
    ["complete", "", false],
  ])("%s → label %j, shown %s", (phase, label, shown) => {
    expect(overlayPhaseLabel(phase)).toBe(label);
    expect(isOverlayVisible(phase)).toBe(shown);
  });

  it.each<[number, number]>([
    [0, 15],
    [5, 18.75],
    [50, 52.5],
    [95, 86.25],
    [100, 90],
    [120, 90],
    [-3, 15],
    [Number.NaN, 15],
  ])("download event %d %% shows %d %%", (event, shown) => {
    expect(youtubeOverlayPercent(event)).toBeCloseTo(shown, 10);
  });
});

const check = (over: Partial<YoutubeUrlCheck>): YoutubeUrlCheck => ({
  valid: false,
  videoId: null,
  normalizedUrl: null,
  errorMessage: null,
  ...over,
});

describe("YouTube URL check results", () => {
  it.each<[string, YoutubeUrlCheck, ReturnType<typeof youtubeCheckOutcome>]>([
    [
      "valid: the canonical address",
      check({ valid: true, videoId: "dQw4w9WgXcQ", normalizedUrl: "https://www.youtube.com/watch?v=dQw4w9WgXcQ" }),
      { ok: true, value: "https://www.youtube.com/watch?v=dQw4w9WgXcQ" },
    ],
    ["valid without an address: what was typed", check({ valid: true, videoId: "dQw4w9WgXcQ" }), { ok: true, value: " youtu.be/dQw4w9WgXcQ " }],
    ["invalid: the check's message", check({ errorMessage: "URL cannot be empty." }), { ok: false, message: "URL cannot be empty." }],
    ["invalid without a message", check({}), { ok: false, message: "Invalid YouTube URL." }],
    ["invalid with a blank message", check({ errorMessage: "  " }), { ok: false, message: "Invalid YouTube URL." }],
  ])("%s", (_name, result, expected) => {
    expect(youtubeCheckOutcome(result, " youtu.be/dQw4w9WgXcQ ")).toStrictEqual(expected);
  });

  it.each<[YoutubeUrlCheck | null, string]>([
    [check({ valid: true, videoId: "dQw4w9WgXcQ" }), "YouTube dQw4w9WgXcQ"],
    [check({ valid: false, videoId: "dQw4w9WgXcQ" }), "YouTube Import"],
    [check({ valid: true }), "YouTube Import"],
    [null, "YouTube Import"],
  ])("project name for %j is %s", (result, expected) => {
    expect(youtubeProjectBaseName(result)).toBe(expected);
  });
});

describe("failure texts", () => {
  it.each<[string, unknown, string]>([
    ["a back-end error keeps its message", { code: "YTDLP_NOT_FOUND", message: "yt-dlp not found. Place yt-dlp in src/binaries/." }, "yt-dlp not found. Place yt-dlp in src/binaries/."],
    ["a failure without a message, as invoke hands it on", toAppError(undefined), "Validation failed."],
    ["a blank message", { code: "X", message: " " }, "Validation failed."],
    ["an Error", new Error("Failed to fetch"), "Failed to fetch"],
  ])("%s", (_name, reason, expected) => {
    expect(failureText(reason, "Validation failed.")).toBe(expected);
  });
});

describe("copy progress on the overlay", () => {
  it.each([
    [0, 1, 0, 40],
    [0, 1, 0.5, 67.5],
    [0, 1, 1, 95],
    [0, 2, 1, 67.5],
    [1, 2, 0, 67.5],
    [1, 2, 0.5, 81.25],
    [0, 1, 1.7, 95],
    [0, 1, -1, 40],
    [0, 1, Number.NaN, 40],
    [0, 0, 0.5, 67.5],
  ])("file index %i of %i, %s copied → %s", (index, count, fraction, percent) => {
    expect(copyOverlayPercent(index, count, fraction)).toBe(percent);
  });

  it.each([
    [0, 90],
    [0.5, 94.5],
    [1, 99],
    [Number.POSITIVE_INFINITY, 90],
  ])("a YouTube import's copy at %s → %s", (fraction, percent) => {
    expect(youtubeCopyPercent(fraction)).toBe(percent);
  });

  it.each([
    [{ bytesCopied: 512 * 2 ** 20, totalBytes: 2 * 2 ** 30, fileNumber: 1, fileCount: 1 }, "512 MB of 2.0 GB"],
    [{ bytesCopied: 0, totalBytes: 1536, fileNumber: 2, fileCount: 3 }, "0 B of 1.5 KB · file 2 of 3"],
  ])("%o reads %s", (copy, text) => {
    expect(copyProgressText(copy)).toBe(text);
  });
});
