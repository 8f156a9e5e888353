import { describe, expect, it } from "vitest";

import type { VideoValidationResult } from "../bridge/types";
import { checkPaths, dropZoneChips, dropZoneLimitText, isFileDrag, nextDragDepth, type DragSignal } from "./dropZone";
import { extensionOf, fileNameOf, mimeTypeForExtension } from "./importLimits";

const valid = (fileName: string, size: number): VideoValidationResult => ({
  valid: true,
  fileName,
  fileSizeBytes: size,
  extension: extensionOf(fileName),
  mimeType: mimeTypeForExtension(extensionOf(fileName)),
  errorCode: null,
  errorMessage: null,
});

const invalid = (errorCode: string, errorMessage: string | null): VideoValidationResult => ({
  valid: false,
  fileName: "",
  fileSizeBytes: 0,
  extension: "",
  mimeType: "",
  errorCode,
  errorMessage,
});

describe("drop zone texts", () => {
  it("names the formats and the limit in whole GB", () => {
    expect(dropZoneLimitText()).toBe("Supports MP4, MOV, AVI, MKV, WEBM — up to 5 GB per file");
    expect(dropZoneLimitText(2 * 1024 ** 3)).toBe("Supports MP4, MOV, AVI, MKV, WEBM — up to 2 GB per file");
    expect(dropZoneChips()).toStrictEqual([".mp4", ".mov", ".avi", ".mkv", ".webm"]);
  });
});

describe("checkPaths", () => {
  it("keeps valid files in order and reports each refused one with its own text or a fallback", async () => {
    const answers: Record<string, () => VideoValidationResult> = {
      "/v/a.mp4": () => valid("a.mp4", 10),
      "/v/notes": () => invalid("UNSUPPORTED_FORMAT", 'Unsupported format ".". Allowed: MP4, MOV, AVI, MKV, WEBM.'),
      "/v/blank.mov": () => invalid("EMPTY_FILE", "  "),
      "/v/gone.mkv": () => {
        throw { code: "UNKNOWN", message: "Failed to fetch" };
      },
      "/v/B.MOV": () => valid("B.MOV", 2048),
    };
    const asked: string[] = [];
    const result = await checkPaths(Object.keys(answers), async (path) => {
      asked.push(path);
      return answers[path]!();
    });
    expect(asked).toStrictEqual(Object.keys(answers));
    expect(result.files).toStrictEqual([
      { path: "/v/a.mp4", fileName: "a.mp4", fileSizeBytes: 10, extension: "mp4", mimeType: "video/mp4", durationSeconds: null },
      { path: "/v/B.MOV", fileName: "B.MOV", fileSizeBytes: 2048, extension: "mov", mimeType: "video/quicktime", durationSeconds: null },
    ]);
    expect(result.errors).toStrictEqual(['Unsupported format ".". Allowed: MP4, MOV, AVI, MKV, WEBM.', "Invalid file.", "Validation failed."]);
  });

  it("does nothing for no paths", async () => {
    expect(await checkPaths([], async () => valid("x.mp4", 1))).toStrictEqual({ files: [], errors: [] });
  });
});

describe("drag tracking", () => {
  it.each<[string, DragSignal[], number]>([
    ["entering the window", ["enter"], 1],
    ["crossing into a child element and back out", ["enter", "enter", "leave"], 1],
    ["leaving the window", ["enter", "enter", "leave", "leave"], 0],
    ["a stray leave never goes below zero", ["leave", "enter"], 1],
    ["a drop ends the drag whatever the depth", ["enter", "enter", "drop"], 0],
  ])("%s", (_name, signals, depth) => {
    expect(signals.reduce(nextDragDepth, 0)).toBe(depth);
  });

  it.each<[readonly string[] | null, boolean]>([
    [["Files"], true],
    [["text/uri-list", "Files"], true],
    [["text/plain"], false],
    [null, false],
  ])("%o carries files: %s", (types, expected) => {
    expect(isFileDrag(types)).toBe(expected);
  });
});

describe("import limits helpers", () => {
  it.each<[string, string, string, string]>([
    ["/home/u/My Clip.MP4", "My Clip.MP4", "mp4", "video/mp4"],
    ["C:\\Videos\\talk.final.webm", "talk.final.webm", "webm", "video/webm"],
    ["/home/u/notes", "notes", "", "application/octet-stream"],
    ["/home/u/.mp4", ".mp4", "mp4", "video/mp4"],
    ["/home/u/a.flv", "a.flv", "flv", "application/octet-stream"],
  ])("%s", (path, name, extension, mime) => {
    expect(fileNameOf(path)).toBe(name);
    expect(extensionOf(name)).toBe(extension);
    expect(mimeTypeForExtension(extension)).toBe(mime);
  });
});
