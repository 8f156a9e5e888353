import { describe, expect, it } from "vitest";

import { localDateText, projectNameFromFileName, uniqueProjectName } from "./projectNaming";

const MARCH_5 = new Date(2025, 2, 5, 23, 30);

describe("projectNameFromFileName", () => {
  it.each<[string, string]>([
    ["Holiday.mp4", "Holiday"],
    ["My:Clip?.mp4", "My-Clip-"],
    ['a<b>c:d"e/f\\g|h?i*j.mov', "a-b-c-d-e-f-g-h-i-j"],
    ["archive.tar.mkv", "archive.tar"],
    ["  spaced name  .webm", "spaced name"],
    ["no extension", "no extension"],
    [".mp4", "Project 2025-03-05"],
    ["   .mp4", "Project 2025-03-05"],
    ["", "Project 2025-03-05"],
    ["x".repeat(61) + ".mp4", "x".repeat(60)],
    ["é".repeat(70) + ".mp4", "é".repeat(60)],
    // A cut that lands after a space does not leave it at the end of the name.
    ["a".repeat(59) + " tail.mp4", "a".repeat(59)],
    // Code points, not UTF-16 units: 60 emoji stay whole.
    ["🎬".repeat(61) + ".mp4", "🎬".repeat(60)],
  ])("%s → %s", (fileName, expected) => {
    expect(projectNameFromFileName(fileName, MARCH_5)).toBe(expected);
  });

  it("uses the local calendar day for the date", () => {
    expect(localDateText(new Date(2024, 11, 31, 23, 59))).toBe("2024-12-31");
    expect(localDateText(new Date(2025, 0, 1, 0, 0))).toBe("2025-01-01");
  });
});

describe("uniqueProjectName", () => {
  it.each<[string, string[], string]>([
    ["Holiday", [], "Holiday"],
    ["Holiday", ["Work"], "Holiday"],
    ["My-Clip-", ["My-Clip-"], "My-Clip- 2"],
    ["my-clip-", ["My-Clip-"], "my-clip- 2"],
    ["Holiday", ["holiday", "HOLIDAY 2", "Holiday 4"], "Holiday 3"],
    ["Holiday 2", ["Holiday 2"], "Holiday 2 2"],
  ])("%s with %j → %s", (name, existing, expected) => {
    expect(uniqueProjectName(name, existing)).toBe(expected);
  });

  it("names a My:Clip?.mp4 import into a workspace with My-Clip- as My-Clip- 2", () => {
    expect(uniqueProjectName(projectNameFromFileName("My:Clip?.mp4", MARCH_5), ["Other", "My-Clip-"])).toBe("My-Clip- 2");
  });
});
