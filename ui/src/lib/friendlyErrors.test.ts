import { describe, expect, it } from "vitest";

import { friendlyImportMessage, friendlyProcessingMessage, friendlyShortsMessage, SHORT_RENDER_FAILED, type FailureLike } from "./friendlyErrors";

describe("friendlyImportMessage", () => {
  it.each<[string, FailureLike | null | undefined, string]>([
    ["duplicate", { code: "DUPLICATE_FILE", message: "x" }, "This video has already been imported to this project."],
    ["cancelled", { code: "IMPORT_CANCELLED", message: "Import was cancelled." }, "Import was cancelled."],
    ["back end's file-not-found text is replaced", { code: "FILE_NOT_FOUND", message: "The selected file does not exist." }, "The selected file could not be found."],
    ["write failure hides the system text", { code: "WRITE_FAILED", message: "Failed to write destination file: No space left on device" }, "Failed to save the video to the project folder."],
    ["unknown code keeps the back end's message", { code: "CREATE_FAILED", message: "Failed to create Original folder: Permission denied" }, "Failed to create Original folder: Permission denied"],
    ["unknown code without message", { code: "CREATE_FAILED", message: "" }, "An unexpected import error occurred."],
    ["code that names an object property is not a table entry", { code: "toString", message: "m" }, "m"],
    ["nothing", null, "An unexpected import error occurred."],
    ["empty object", {}, "An unexpected import error occurred."],
  ])("%s", (_name, failure, expected) => {
    expect(friendlyImportMessage(failure)).toBe(expected);
  });
});

describe("friendlyProcessingMessage", () => {
  it.each<[string, FailureLike | null | undefined, string]>([
    ["cancelled", { code: "PROCESS_CANCELLED", message: "Processing cancelled." }, "Processing was cancelled."],
    ["FFmpeg missing", { code: "FFMPEG_NOT_FOUND", message: "FFmpeg not installed." }, "Bundled FFmpeg was not found. Run scripts/setup-ffmpeg.ps1 or add binaries manually."],
    ["probe", { code: "FFPROBE_FAILED", message: "ffprobe exited with 1" }, "Could not read video metadata. The file may be corrupt or unsupported."],
    ["import table is not used here", { code: "DUPLICATE_FILE", message: "dup" }, "dup"],
    ["unknown code keeps the message", { code: "LOG_FAILED", message: "Failed to create log file: Read-only file system" }, "Failed to create log file: Read-only file system"],
    ["nothing", undefined, "An unexpected processing error occurred."],
    ["message of spaces", { code: "X", message: "  " }, "An unexpected processing error occurred."],
  ])("%s", (_name, failure, expected) => {
    expect(friendlyProcessingMessage(failure)).toBe(expected);
  });
});

describe("friendlyShortsMessage", () => {
  const render = "Clip render failed: [libx264 @ 0x55d0c8a1b2c0] width not divisible by 2 (1081x1920) Error initializing output stream 0:0";
  it.each<[string, FailureLike | null | undefined, string]>([
    ["a failed re-render never shows FFmpeg's lines", { code: "FFMPEG_FAILED", message: render }, SHORT_RENDER_FAILED],
    ["a failed text burn", { code: "FFMPEG_FAILED", message: "Caption burn failed: [Parsed_ass_0 @ 0x5612] fontselect: failed" }, SHORT_RENDER_FAILED],
    ["the generation's event has no code", { message: render }, SHORT_RENDER_FAILED],
    ["raw tool output of any kind", { message: "Error while filtering: Cannot allocate memory" }, SHORT_RENDER_FAILED],
    ["a render that could not start", { code: "X", message: "FFmpeg render failed: No such file or directory" }, SHORT_RENDER_FAILED],
    ["the video's length unreadable", { message: "ffprobe could not read video duration." }, "Could not read the video's length. The file may be damaged or in a format FFmpeg cannot read."],
    ["the probe could not start", { message: "Failed to run ffprobe: Permission denied" }, "Could not read the video's length. The file may be damaged or in a format FFmpeg cannot read."],
    ["no Export folder", { message: "Failed to create Export folder: Read-only file system" }, "Could not create the project's Export folder. Check that the project folder can be written to."],
    ["an exception", { message: "Shorts generation stopped: std::bad_alloc" }, "Shorts generation stopped unexpectedly. Try again."],
    ["a sentence stays", { message: "Could not render any shorts. Check FFmpeg logs." }, "Could not render any shorts. Check FFmpeg logs."],
    ["so does this one", { code: "NOT_FOUND", message: "Original video not found — cannot re-render captions." }, "Original video not found — cannot re-render captions."],
    ["the background picture", { message: "Pick a background image first." }, "Pick a background image first."],
    ["nothing", null, "Something went wrong with this short."],
    ["an object key is no code", { code: "constructor", message: "m" }, "m"],
  ])("%s", (_name, failure, expected) => {
    expect(friendlyShortsMessage(failure)).toBe(expected);
  });

  it("takes the caller's fallback", () => {
    expect(friendlyShortsMessage({ code: "X", message: " " }, "Failed to apply text.")).toBe("Failed to apply text.");
  });
});
