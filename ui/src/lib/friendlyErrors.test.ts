import { describe, expect, it } from "vitest";

import { friendlyImportMessage, friendlyProcessingMessage, type FailureLike } from "./friendlyErrors";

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
