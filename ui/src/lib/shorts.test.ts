import { describe, expect, it } from "vitest";

import type { CaptionLine, ShortsConfig } from "../bridge/shortsTypes";
import {
  captionDisplayText,
  captionFont,
  captionLineAt,
  clampCaptionPosition,
  DEFAULT_SHORTS_CONFIG,
  formatClock,
  initialCaptionPosition,
  mergeShorts,
  nonBlankLines,
  scoreBadge,
  shortSpanText,
  timedWords,
  versionedUrl,
} from "./shorts";

describe("scoreBadge", () => {
  it.each([
    [98, "🔥 Hot · 98"],
    [85, "🔥 Hot · 85"],
    [84.6, "Good · 85"],
    [70, "Good · 70"],
    [69.6, "OK · 70"],
    [35, "OK · 35"],
  ])("%s → %s", (score, text) => {
    expect(scoreBadge(score)).toBe(text);
  });
});

describe("captionLineAt", () => {
  const lines: CaptionLine[] = [
    { startSec: 0.5, endSec: 1.5, text: "hello there" },
    { startSec: 1.5, endSec: 2.0, text: "   " },
    { startSec: 2.0, endSec: 3.0, text: "second line" },
  ];
  it.each([
    [0.49, null],
    [0.5, "hello there"],
    [1.49, "hello there"],
    [1.5, null], // the first line has ended, the next is blank
    [2.0, "second line"],
    [2.99, "second line"],
    [3.0, null],
  ])("at %s s → %s", (offset, text) => {
    expect(captionLineAt(lines, offset)?.text ?? null).toBe(text);
  });
});

describe("caption position", () => {
  it.each([
    [{ x: -40, y: 50 }, { x: 8, y: 50 }],
    [{ x: 150, y: 50 }, { x: 92, y: 50 }],
    [{ x: 50, y: 0 }, { x: 50, y: 6 }],
    [{ x: 50, y: 99 }, { x: 50, y: 94 }],
    [{ x: 8, y: 6 }, { x: 8, y: 6 }],
    [{ x: 33.3, y: 71.2 }, { x: 33.3, y: 71.2 }],
  ])("clamps %o to %o", (input, want) => {
    expect(clampCaptionPosition(input)).toStrictEqual(want);
  });

  it("keeps a wide caption whole inside the frame", () => {
    const bounds = { xMin: 21.5, xMax: 78.5, yMin: 6, yMax: 94 };
    expect(clampCaptionPosition({ x: 8, y: 50 }, bounds)).toStrictEqual({ x: 21.5, y: 50 });
    expect(clampCaptionPosition({ x: 99, y: 2 }, bounds)).toStrictEqual({ x: 78.5, y: 6 });
    expect(clampCaptionPosition({ x: 40, y: 70 }, bounds)).toStrictEqual({ x: 40, y: 70 });
  });

  const withPosition = (x: number | null, y: number | null): { renderConfig: ShortsConfig } => ({
    renderConfig: { ...DEFAULT_SHORTS_CONFIG, captionPosX: x, captionPosY: y },
  });
  it.each([
    ["a stored position wins", withPosition(20, 30), "karaoke", { x: 20, y: 30 }],
    ["one coordinate is no position", withPosition(55.5, null), "bold-center", { x: 50, y: 50 }],
    ["no render settings, centre template", { renderConfig: null }, "tiktok-yellow", { x: 50, y: 50 }],
    ["minimal sits low", { renderConfig: null }, "minimal-bottom", { x: 50, y: 88 }],
    ["subtitle bar sits low", withPosition(null, null), "subtitle-bar", { x: 50, y: 88 }],
    ["karaoke sits low", { renderConfig: null }, "karaoke", { x: 50, y: 88 }],
    ["an unknown template is centred", { renderConfig: null }, "sparkles", { x: 50, y: 50 }],
  ])("%s", (_name, short, style, want) => {
    expect(initialCaptionPosition(short, style)).toStrictEqual(want);
  });
});

describe("texts", () => {
  it.each([
    ["bold-center", "hi there", "HI THERE"],
    ["word-pop", "hi", "HI"],
    ["karaoke", "hi there", "hi there"],
    ["minimal-bottom", "Hi There", "Hi There"],
    ["subtitle-bar", "hi", "hi"],
  ])("%s shows %j as %j", (style, text, shown) => {
    expect(captionDisplayText(text, style)).toBe(shown);
  });

  it.each([
    [0, "0:00"],
    [3.99, "0:03"],
    [59.5, "0:59"],
    [65, "1:05"],
    [600.2, "10:00"],
    [Number.NaN, "0:00"],
  ])("clock %s → %s", (sec, text) => {
    expect(formatClock(sec)).toBe(text);
  });

  it("spans round the length and cut the times to whole seconds", () => {
    expect(shortSpanText({ durationSec: 29.6, startSec: 30.2, endSec: 59.8 })).toBe("30s · 30s–60s");
    expect(shortSpanText({ durationSec: 20, startSec: 0, endSec: 20 })).toBe("20s · 0s–20s");
  });

  it.each([
    ["bold-center", "english", "Impact"],
    ["capcut-box", "english", "Arial"],
    ["subtitle-bar", "roman-urdu", "Arial"],
    ["minimal-bottom", "roman-hindi", "Arial"],
    ["karaoke", "english", "Impact"],
    ["capcut-box", "hindi", "Nirmala UI"],
    ["capcut-box", "urdu", "Urdu Typesetting"],
  ])("%s in %s uses %s", (style, language, font) => {
    expect(captionFont(style, language)).toBe(font);
  });
});

describe("editing helpers", () => {
  it("sends only the lines that are not blank", () => {
    const lines = [
      { startSec: 0, endSec: 1, text: "keep" },
      { startSec: 1, endSec: 2, text: " \t " },
      { startSec: 2, endSec: 3, text: " also " },
    ];
    expect(nonBlankLines(lines)).toStrictEqual([lines[0], lines[2]]);
  });

  it("adds the version counter to asset URLs without breaking their path", () => {
    expect(versionedUrl("/asset?path=%2Fw%2Fa.mp4", 3)).toBe("/asset?path=%2Fw%2Fa.mp4&v=3");
    expect(versionedUrl("asset://localhost/a.mp4", 0)).toBe("asset://localhost/a.mp4?v=0");
    expect(versionedUrl("", 2)).toBe("");
  });

  it("merges shorts by id and keeps clip order", () => {
    const s = (id: string, clipIndex: number, fileName = "f") => ({ id, clipIndex, fileName }) as never;
    const merged = mergeShorts([s("b", 1), s("a", 0)], [s("c", 2), s("b", 1, "edited")]);
    expect(merged.map((x: { id: string; fileName: string }) => `${x.id}:${x.fileName}`)).toStrictEqual(["a:f", "b:edited", "c:f"]);
  });

  it.each([
    ["two words by character count", { startSec: 1, endSec: 2, text: "hi there" }, "bold-center", [0, 0.28]],
    ["short spans still give each word 8 cs", { startSec: 0, endSec: 0.05, text: "a b c" }, "bold-center", [0, 0.08, 0.16]],
    ["karaoke shares evenly", { startSec: 0, endSec: 1, text: "one two three four" }, "karaoke", [0, 0.25, 0.5, 0.75]],
    ["one word is shown at once", { startSec: 0, endSec: 1, text: " solo " }, "bold-center", [0]],
  ])("word timing: %s", (_name, line, style, at) => {
    expect(timedWords(line, style).map((w) => w.at)).toStrictEqual(at);
  });
});
