import { describe, expect, it } from "vitest";

import { formatBytes, formatRelativeTime, middleEllipsisParts, parseTimestamp } from "./format";

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;
const TB = GB * 1024;

describe("formatBytes", () => {
  it.each<[number | null | undefined, string]>([
    [null, "0 B"],
    [undefined, "0 B"],
    [Number.NaN, "0 B"],
    [Number.POSITIVE_INFINITY, "0 B"],
    [-5, "0 B"],
    [0, "0 B"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [9.94 * KB, "9.9 KB"],
    [9.96 * KB, "10.0 KB"],
    [10 * KB, "10 KB"],
    [10.5 * KB, "11 KB"],
    [10.4 * KB, "10 KB"],
    [MB - 1, "1024 KB"],
    [MB, "1.0 MB"],
    [123.4 * MB, "123 MB"],
    [5 * GB, "5.0 GB"],
    [TB, "1.0 TB"],
    [2048 * TB, "2048 TB"],
  ])("%s bytes → %s", (bytes, expected) => {
    expect(formatBytes(bytes)).toBe(expected);
  });
});

describe("formatRelativeTime", () => {
  const now = new Date("2025-06-15T12:00:00.000Z");
  const ago = (ms: number) => new Date(now.getTime() - ms).toISOString();
  const SEC = 1000;
  const MIN = 60 * SEC;
  const HOUR = 60 * MIN;
  const DAY = 24 * HOUR;

  it.each<[string | null | undefined, string]>([
    [null, "Unknown"],
    [undefined, "Unknown"],
    ["", "Unknown"],
    ["yesterday", "Unknown"],
    ["2025-13-45T99:00:00+00:00", "Unknown"],
    [ago(0), "Just now"],
    [ago(59 * SEC), "Just now"],
    [ago(-5 * MIN), "Just now"],
    [ago(MIN), "1m ago"],
    [ago(59 * MIN + 59 * SEC), "59m ago"],
    [ago(HOUR), "1h ago"],
    [ago(23 * HOUR + 59 * MIN), "23h ago"],
    [ago(DAY), "1d ago"],
    [ago(6 * DAY + 23 * HOUR), "6d ago"],
    ["2025-06-15T11:57:30.123456700+00:00", "2m ago"],
    ["2025-06-05T12:00:00+00:00", "Jun 5"],
    ["2024-03-01T12:00:00+00:00", "Mar 1, 2024"],
  ])("%s → %s", (timestamp, expected) => {
    expect(formatRelativeTime(timestamp, now, "en-US")).toBe(expected);
  });

  it("adds the year when the date lies in the previous year, even under a month ago", () => {
    expect(formatRelativeTime("2024-12-20T12:00:00+00:00", new Date("2025-01-03T12:00:00Z"), "en-US")).toBe("Dec 20, 2024");
  });
});

describe("parseTimestamp", () => {
  it.each<[string, number | null]>([
    ["2025-03-01T10:04:05.123456700+00:00", Date.UTC(2025, 2, 1, 10, 4, 5, 123)],
    ["2025-03-01T10:04:05.1+00:00", Date.UTC(2025, 2, 1, 10, 4, 5, 100)],
    ["2025-03-01T10:04:05+00:00", Date.UTC(2025, 2, 1, 10, 4, 5, 0)],
    ["2025-03-01T12:04:05.000+02:00", Date.UTC(2025, 2, 1, 10, 4, 5, 0)],
    ["   ", null],
    ["not a time", null],
  ])("%s", (text, expected) => {
    expect(parseTimestamp(text)?.getTime() ?? null).toBe(expected);
  });
});

describe("middleEllipsisParts", () => {
  it.each([
    ["Original/My long interview take 3.mp4", 10, "Original/My long interview ", "take 3.mp4"],
    ["short.mp4", 16, "", "short.mp4"],
    ["exactly16chars!!", 16, "", "exactly16chars!!"],
    // Characters, not UTF-16 units: a name in another script is never cut inside a letter.
    ["Original/🎬 clip 😀😀.mp4", 8, "Original/🎬 cli", "p 😀😀.mp4"],
    ["", 4, "", ""],
  ])("%s keeps its last %i characters", (text, tail, head, kept) => {
    expect(middleEllipsisParts(text, tail)).toStrictEqual({ head, tail: kept });
  });
});
