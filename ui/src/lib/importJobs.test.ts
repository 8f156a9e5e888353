import { describe, expect, it } from "vitest";

import type { ImportedVideo, VideoImportProgressEvent } from "../bridge/types";
import { video } from "../testing/fixtures";
import {
  applyImportProgress,
  checkFileLocally,
  clearFinishedJobs,
  failJob,
  formatMinutesSeconds,
  hashPrefix,
  newImportJob,
  processedSummary,
  projectFilePath,
  videoStatusBadge,
  type ImportJob,
  type ImportPhase,
  type ProcessingTrack,
} from "./importJobs";

const track = (phase: string): ProcessingTrack => ({ videoId: "v1", fileName: "talk.mp4", phase, progressPercent: 40, message: "m" });

describe("videoStatusBadge", () => {
  it.each<[string, Partial<ImportedVideo>, ProcessingTrack | undefined, string]>([
    ["a track's phase wins over the stored status", { processingStatus: "processing" }, track("proxy"), "proxy"],
    ["the queued track of a new import", { processingStatus: "pending" }, track("queued"), "queued"],
    ["a failed track over a stale stored status", { processingStatus: "processing" }, track("failed"), "failed"],
    ["no track: the stored status", { processingStatus: "completed" }, undefined, "completed"],
    ["no track and no status: pending", { processingStatus: "" }, undefined, "pending"],
  ])("%s", (_name, overrides, t, expected) => {
    expect(videoStatusBadge(video(overrides), t)).toBe(expected);
  });
});

describe("checkFileLocally", () => {
  const GiB = 1024 ** 3;
  it.each<[string, { fileName: string; fileSizeBytes: number; extension: string }, string | null]>([
    ["a good file", { fileName: "a.mp4", fileSizeBytes: 1, extension: "mp4" }, null],
    ["exactly 5 GiB", { fileName: "a.MKV", fileSizeBytes: 5 * GiB, extension: "MKV" }, null],
    ["no name (checked first)", { fileName: " ", fileSizeBytes: 0, extension: "exe" }, "INVALID_NAME File name is required."],
    ["empty", { fileName: "a.mp4", fileSizeBytes: 0, extension: "mp4" }, "EMPTY_FILE The file is empty and cannot be imported."],
    ["one byte over 5 GiB", { fileName: "a.mp4", fileSizeBytes: 5 * GiB + 1, extension: "mp4" }, "FILE_TOO_LARGE This file exceeds the maximum allowed size."],
    ["size unknown", { fileName: "a.mp4", fileSizeBytes: Number.NaN, extension: "mp4" }, "EMPTY_FILE The file is empty and cannot be imported."],
    ["wrong extension", { fileName: "a.flv", fileSizeBytes: 10, extension: "flv" }, "UNSUPPORTED_FORMAT This file format is not supported."],
  ])("%s", (_name, file, expected) => {
    const failure = checkFileLocally(file);
    expect(failure ? `${failure.code} ${failure.message}` : null).toBe(expected);
  });
});

describe("import job updates", () => {
  const base: ImportJob = newImportJob("j1", "p1", {
    path: "/v/a.mp4",
    fileName: "a.mp4",
    fileSizeBytes: 3 * 1024 * 1024,
    extension: "mp4",
    mimeType: "video/mp4",
    durationSeconds: null,
  });
  const progress = (phase: string, bytesProcessed: number, totalBytes: number, progressPercent: number): VideoImportProgressEvent => ({
    jobId: "j1",
    projectId: "p1",
    fileName: "a.mp4",
    bytesProcessed,
    totalBytes,
    phase,
    progressPercent,
  });

  it("follows the back end's phases and figures", () => {
    const validating = applyImportProgress({ ...base, phase: "importing" }, progress("validating", 0, 0, 0));
    expect([validating.phase, validating.totalBytes, validating.progressPercent]).toStrictEqual(["validating", 3 * 1024 * 1024, 0]);
    const copying = applyImportProgress(validating, progress("importing", 1048576, 3145728, 33.333));
    expect([copying.phase, copying.bytesProcessed, copying.progressPercent]).toStrictEqual(["importing", 1048576, 33.333]);
    const saving = applyImportProgress(copying, progress("saving", 3145728, 3145728, 100));
    expect(saving.phase).toBe("saving");
  });

  it("a late event does not bring an ended job back", () => {
    const cancelled = failJob({ ...base, phase: "importing" }, "IMPORT_CANCELLED", "Import was cancelled.");
    expect(cancelled.phase).toBe("cancelled");
    expect(applyImportProgress(cancelled, progress("importing", 2, 3, 66))).toBe(cancelled);
  });

  it("an unknown phase keeps the job's own", () => {
    expect(applyImportProgress({ ...base, phase: "importing" }, progress("warming-up", 0, 10, 0)).phase).toBe("importing");
  });

  it.each<[string, ImportPhase]>([
    ["IMPORT_CANCELLED", "cancelled"],
    ["DUPLICATE_FILE", "error"],
  ])("%s ends the job as %s", (code, phase) => {
    expect(failJob(base, code, "m").phase).toBe(phase);
  });

  it("Clear keeps only running jobs", () => {
    const phases: ImportPhase[] = ["queued", "validating", "importing", "saving", "complete", "cancelled", "error"];
    const jobs = phases.map((phase, i) => ({ ...base, jobId: `j${i}`, phase }));
    expect(clearFinishedJobs(jobs).map((j) => j.phase)).toStrictEqual(["queued", "validating", "importing", "saving"]);
  });
});

describe("video facts", () => {
  it.each<[string, Partial<ImportedVideo>, string | null]>([
    ["completed with proxy, thumbnails and waveform", { processingStatus: "completed", proxyPath: "Proxy/v1_proxy.mp4", waveformPath: "Waveforms/v1.json", thumbnailPaths: ["a", "b", "c", "d"] }, "Proxy · 4 thumbnails · waveform"],
    ["completed without audio", { processingStatus: "completed", proxyPath: "Proxy/v1_proxy.mp4", thumbnailPaths: ["a"] }, "Proxy · 1 thumbnails"],
    ["completed without proxy", { processingStatus: "completed", proxyPath: null }, null],
    ["not completed", { processingStatus: "processing", proxyPath: "Proxy/v1_proxy.mp4" }, null],
  ])("%s", (_name, overrides, expected) => {
    expect(processedSummary(video(overrides))).toBe(expected);
  });

  it.each<[number | null | undefined, string | null]>([
    [35, "0:35"],
    [59.6, "1:00"],
    [3725.4, "62:05"],
    [0, "0:00"],
    [null, null],
    [Number.NaN, null],
    [-1, null],
  ])("%s seconds → %s", (seconds, expected) => {
    expect(formatMinutesSeconds(seconds)).toBe(expected);
  });

  it("shows 12 characters of the hash", () => {
    expect(hashPrefix("0123456789abcdef")).toBe("0123456789ab…");
  });

  it.each<[string, string, string]>([
    ["/home/u/Documents/Vantora/Trip", "Thumbnails/v1_0.jpg", "/home/u/Documents/Vantora/Trip/Thumbnails/v1_0.jpg"],
    ["/home/u/Trip/", "Thumbnails/v1_0.jpg", "/home/u/Trip/Thumbnails/v1_0.jpg"],
    ["C:\\Users\\u\\Documents\\Vantora\\Trip", "Thumbnails/v1_0.jpg", "C:\\Users\\u\\Documents\\Vantora\\Trip\\Thumbnails\\v1_0.jpg"],
  ])("%s + %s", (folder, relative, expected) => {
    expect(projectFilePath(folder, relative)).toBe(expected);
  });
});
