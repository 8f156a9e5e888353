import { describe, expect, it } from "vitest";

import type { CropPath, CropPoint } from "../bridge/shortsTypes";
import { cropPositionAt, MAX_CROP_PATH_POINTS, trackedVideoBox, usableCropPath } from "./cropPath";

const hd = (points: CropPoint[]): CropPath => ({ sourceWidth: 1920, sourceHeight: 1080, cropWidth: 608, cropHeight: 1080, points });

describe("cropPositionAt", () => {
  // A hold, a pan left, a cut, then a pan right.
  const path = hd([
    { t: 0, x: 100, y: 0 },
    { t: 2, x: 100, y: 0 },
    { t: 3, x: 40, y: 0 },
    { t: 5, x: 40, y: 0 },
    { t: 5, x: 1000, y: 0 },
    { t: 6, x: 1100, y: 0 },
  ]);
  it.each([
    [-1, 100],
    [0, 100],
    [2, 100],
    [2.5, 70],
    [2.75, 54], // 55 rounded down to an even pixel, as FFmpeg's crop places it
    [3, 40],
    [4.999, 40],
    [5, 1000],
    [5.5, 1050],
    [60, 1100],
  ])("at %s s the window is at x = %s", (t, x) => {
    expect(cropPositionAt(path, t)).toStrictEqual({ x, y: 0 });
  });

  it("keeps the window inside the frame", () => {
    const wild = hd([
      { t: 0, x: -50, y: -3 },
      { t: 1, x: 5000, y: 40 },
    ]);
    expect(cropPositionAt(wild, 0)).toStrictEqual({ x: 0, y: 0 });
    expect(cropPositionAt(wild, 1)).toStrictEqual({ x: 1312, y: 0 });
  });
});

describe("usableCropPath", () => {
  const good = hd([{ t: 0, x: 96, y: 0 }]);
  it.each<[string, CropPath | null | undefined, boolean]>([
    ["made by the back end", good, true],
    ["absent", undefined, false],
    ["null", null, false],
    ["window wider than the source", { ...good, cropWidth: 2000 }, false],
    ["no size", { ...good, sourceWidth: 0 }, false],
    ["fractional size", { ...good, cropWidth: 607.5 }, false],
    ["no points", hd([]), false],
    [
      "time going back",
      hd([
        { t: 0, x: 1, y: 0 },
        { t: 2, x: 1, y: 0 },
        { t: 1, x: 1, y: 0 },
      ]),
      false,
    ],
    ["negative time", hd([{ t: -1, x: 1, y: 0 }]), false],
    ["not a number", hd([{ t: 0, x: Number.NaN, y: 0 }]), false],
    ["too many points", hd(Array.from({ length: MAX_CROP_PATH_POINTS + 1 }, () => ({ t: 0, x: 0, y: 0 }))), false],
  ])("%s → %s", (_, path, usable) => {
    expect(usableCropPath(path) !== null).toBe(usable);
  });
});

describe("trackedVideoBox", () => {
  it("scales the source so the window fills the screen and shifts it to the window", () => {
    const path = hd([
      { t: 0, x: 596, y: 0 },
      { t: 10, x: 1196, y: 0 },
    ]);
    // 248 px wide screen: 248 / 608 per source pixel across, 440.9 / 1080 down.
    const box = trackedVideoBox(path, 5, 248, (248 * 16) / 9);
    expect(box.width).toBeCloseTo((1920 * 248) / 608, 6);
    expect(box.height).toBeCloseTo((248 * 16) / 9, 6);
    expect(box.left).toBeCloseTo((-896 * 248) / 608, 6);
    expect(box.top).toBeCloseTo(0, 9);
  });
});
