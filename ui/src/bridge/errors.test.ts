import { describe, expect, it } from "vitest";

import { errorMessage, toAppError } from "./errors";

describe("toAppError", () => {
  it.each<[string, unknown, object]>([
    ["back-end AppError", { code: "PROJECT_NOT_FOUND", message: "Project not found." }, { code: "PROJECT_NOT_FOUND", message: "Project not found." }],
    [
      "AppError with details",
      { code: "X", message: "m", details: { path: "/a" } },
      { code: "X", message: "m", details: { path: "/a" } },
    ],
    ["AppError with details that are not a string map", { code: "X", message: "m", details: { n: 1 } }, { code: "X", message: "m" }],
    ["AppError with an empty message keeps it", { code: "X", message: "" }, { code: "X", message: "" }],
    ["Error", new TypeError("Failed to fetch"), { code: "UNKNOWN", message: "Failed to fetch" }],
    ["shell's argument rejection text", "invalid args `input` for command projects_get", { code: "UNKNOWN", message: "invalid args `input` for command projects_get" }],
    ["object with only a message", { message: "boom" }, { code: "UNKNOWN", message: "boom" }],
    ["code that is not a string", { code: 42, message: "boom" }, { code: "UNKNOWN", message: "boom" }],
    ["code without message", { code: "X" }, { code: "UNKNOWN", message: "An unexpected error occurred." }],
    ["null", null, { code: "UNKNOWN", message: "An unexpected error occurred." }],
    ["undefined", undefined, { code: "UNKNOWN", message: "An unexpected error occurred." }],
    ["number", 7, { code: "UNKNOWN", message: "An unexpected error occurred." }],
    ["empty text", "", { code: "UNKNOWN", message: "An unexpected error occurred." }],
    ["Error without message", new Error(""), { code: "UNKNOWN", message: "An unexpected error occurred." }],
  ])("%s", (_name, reason, expected) => {
    expect(toAppError(reason)).toStrictEqual(expected);
  });
});

describe("errorMessage", () => {
  it.each<[unknown, string]>([
    [{ code: "IMPORT_CANCELLED", message: "Import was cancelled." }, "Import was cancelled."],
    [new Error("disk full"), "disk full"],
    [{ code: "X", message: "   " }, "Import failed."],
    [null, "Import failed."],
    [{}, "Import failed."],
  ])("%o → %s", (reason, expected) => {
    expect(errorMessage(reason, "Import failed.")).toBe(expected);
  });
});
