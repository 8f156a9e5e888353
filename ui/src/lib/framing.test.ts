import { describe, expect, it } from "vitest";

import { DEFAULT_SHORTS_CONFIG } from "./shorts";
import {
  captionBounds,
  captionScale,
  captionWrapWidth,
  containRect,
  coverRect,
  describeLook,
  fullWidthRect,
  outputFrame,
  previewScreenSize,
  shortFraming,
  type FrameRect,
} from "./framing";

const HD = { width: 1920, height: 1080 };
const PORTRAIT = { width: 1080, height: 1920 };
const SQUARE = { width: 1080, height: 1080 };

/** Rounded to 4 places, so the tables read as figures. */
const round = (r: FrameRect) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k, Math.round(v * 1e4) / 1e4]));

describe("output frame and preview screen", () => {
  it.each([
    ["9:16", PORTRAIT, { width: 248, height: 440.8889 }],
    ["1:1", SQUARE, { width: 330, height: 330 }],
    ["16:9", HD, { width: 440, height: 247.5 }],
    ["4:5", PORTRAIT, { width: 248, height: 440.8889 }],
  ])("%s renders %o and previews at %o", (ratio, frame, screen) => {
    expect(outputFrame(ratio)).toStrictEqual(frame);
    const size = previewScreenSize(outputFrame(ratio));
    expect({ width: size.width, height: Math.round(size.height * 1e4) / 1e4 }).toStrictEqual(screen);
  });

  it.each([
    [HD, 300, { width: 300, height: 168.75 }],
    [SQUARE, 300.7, { width: 300, height: 300 }],
    [PORTRAIT, 600, { width: 248, height: (248 * 16) / 9 }],
    [HD, 40, { width: 120, height: 67.5 }],
    [HD, Number.NaN, { width: 440, height: 247.5 }],
  ])("a %o frame with %s px free previews at %o", (frame, room, screen) => {
    expect(previewScreenSize(frame, room)).toStrictEqual(screen);
  });

  it("captions are laid out on the output frame: the same 70-unit line is larger on a landscape screen's height", () => {
    const portrait = captionScale(previewScreenSize(PORTRAIT), PORTRAIT);
    const landscape = captionScale(previewScreenSize(HD), HD);
    expect(portrait).toBeCloseTo(440.8889 / 1920, 6);
    expect(landscape).toBeCloseTo(247.5 / 1080, 6);
    expect(captionWrapWidth(PORTRAIT)).toBe(1000);
    expect(captionWrapWidth(HD)).toBe(1840);
  });
});

describe("where the renderer puts the video", () => {
  it.each([
    // A 16:9 video cropped into a 9:16 frame is 3.16 frames wide and shows its middle.
    ["cover, 16:9 into 9:16", coverRect(HD, PORTRAIT), { x: -1.0802, y: 0, width: 3.1605, height: 1 }],
    ["cover, 9:16 into 16:9", coverRect(PORTRAIT, HD), { x: 0, y: -1.0802, width: 1, height: 3.1605 }],
    ["cover, same shape", coverRect(SQUARE, SQUARE), { x: 0, y: 0, width: 1, height: 1 }],
    ["cover kept left", coverRect(HD, PORTRAIT, { x: 0, y: 0.5 }), { x: 0, y: 0, width: 3.1605, height: 1 }],
    ["cover kept right", coverRect(HD, PORTRAIT, { x: 1, y: 0.5 }), { x: -2.1605, y: 0, width: 3.1605, height: 1 }],
    ["cover a third in", coverRect(HD, PORTRAIT, { x: 1 / 3, y: 0.5 }), { x: -0.5535, y: 0, width: 3.1605, height: 1 }],
    ["padded, 16:9 into 9:16", containRect(HD, PORTRAIT), { x: 0, y: 0.3418, width: 1, height: 0.3164 }],
    ["padded, 9:16 into 16:9", containRect(PORTRAIT, HD), { x: 0.3418, y: 0, width: 0.3164, height: 1 }],
    ["padded, 4:3 into a square", containRect({ width: 640, height: 480 }, SQUARE), { x: 0, y: 0.125, width: 1, height: 0.75 }],
    ["full width, 16:9 into 9:16", fullWidthRect(HD, PORTRAIT), { x: 0, y: 0.3418, width: 1, height: 0.3164 }],
    // Full width of a landscape frame: a portrait video is taller than the frame and shows its middle.
    ["full width, 9:16 into 16:9", fullWidthRect(PORTRAIT, HD), { x: 0, y: -1.0802, width: 1, height: 3.1605 }],
  ])("%s", (_name, rect, want) => {
    expect(round(rect)).toStrictEqual(want);
  });

  const config = (aspectRatio: string, backgroundMode: string, videoFit: string, backgroundImagePath: string | null = null) => ({
    ...DEFAULT_SHORTS_CONFIG,
    aspectRatio,
    backgroundMode,
    videoFit,
    backgroundImagePath,
  });
  it.each([
    ["blur fill", config("9:16", "blur", "fill"), "blur", fullWidthRect(HD, PORTRAIT)],
    ["blur fit", config("9:16", "blur", "fit"), "blur", fullWidthRect(HD, PORTRAIT)],
    ["unknown fit blurs", config("1:1", "blur", "stretch"), "blur", fullWidthRect(HD, SQUARE)],
    ["cover crops whatever the background", config("9:16", "color", "cover"), "none", coverRect(HD, PORTRAIT)],
    ["track crops like cover", config("9:16", "blur", "track"), "none", coverRect(HD, PORTRAIT)],
    ["track crops over a colour too", config("1:1", "color", "track"), "none", coverRect(HD, SQUARE)],
    ["a picture wins over track", config("9:16", "image", "track", "/p/bg.png"), "image", fullWidthRect(HD, PORTRAIT)],
    ["colour pads", config("1:1", "color", "fill"), "color", containRect(HD, SQUARE)],
    ["a picture wins over cover", config("16:9", "image", "cover", "/p/bg.png"), "image", fullWidthRect(HD, HD)],
    ["image mode without a picture blurs", config("9:16", "image", "fill", null), "blur", fullWidthRect(HD, PORTRAIT)],
  ])("%s", (_name, cfg, backdrop, video) => {
    const framing = shortFraming(cfg, HD);
    expect(framing.backdrop).toBe(backdrop);
    expect(framing.video).toStrictEqual(video);
    expect(framing.frame).toStrictEqual(outputFrame(cfg.aspectRatio));
  });

  it("takes a video of unknown size as 16:9, and an unreadable one too", () => {
    const cfg = config("9:16", "color", "fill");
    expect(shortFraming(cfg, null).video).toStrictEqual(containRect(HD, PORTRAIT));
    expect(shortFraming(cfg, { width: 0, height: 0 }).video).toStrictEqual(containRect(HD, PORTRAIT));
    expect(shortFraming(cfg, PORTRAIT).video).toStrictEqual({ x: 0, y: 0, width: 1, height: 1 });
  });

  it("a crop centre moves the cropped picture, the other placements ignore it", () => {
    expect(shortFraming(config("9:16", "blur", "cover"), HD, { x: 0.9, y: 0.5 }).video).toStrictEqual(coverRect(HD, PORTRAIT, { x: 0.9, y: 0.5 }));
    expect(shortFraming(config("9:16", "blur", "fill"), HD, { x: 0.9, y: 0.5 }).video).toStrictEqual(fullWidthRect(HD, PORTRAIT));
  });
});

describe("where a caption may go", () => {
  it.each([
    ["nothing measured yet", undefined, { xMin: 8, xMax: 92, yMin: 6, yMax: 94 }],
    ["a narrow caption keeps the edges", { halfWidth: 5, halfHeight: 2 }, { xMin: 8, xMax: 92, yMin: 6, yMax: 94 }],
    ["a wide caption stays whole inside", { halfWidth: 20, halfHeight: 4 }, { xMin: 20, xMax: 80, yMin: 6, yMax: 94 }],
    ["a tall one too", { halfWidth: 30, halfHeight: 12.5 }, { xMin: 30, xMax: 70, yMin: 12.5, yMax: 87.5 }],
    ["wider than the frame: the middle only", { halfWidth: 55, halfHeight: 3 }, { xMin: 50, xMax: 50, yMin: 6, yMax: 94 }],
    ["exactly the frame", { halfWidth: 50, halfHeight: 50 }, { xMin: 50, xMax: 50, yMin: 50, yMax: 50 }],
    ["an unreadable measure counts as none", { halfWidth: Number.NaN, halfHeight: Number.POSITIVE_INFINITY }, { xMin: 8, xMax: 92, yMin: 6, yMax: 94 }],
  ])("%s", (_name, reach, want) => {
    expect(captionBounds(reach)).toStrictEqual(want);
  });
});

describe("a look in words", () => {
  const look = (patch: Partial<typeof DEFAULT_SHORTS_CONFIG>) => ({ ...DEFAULT_SHORTS_CONFIG, ...patch });
  it.each([
    [look({}), "9:16 · Blur fill"],
    [look({ aspectRatio: "1:1", backgroundMode: "color", backgroundColor: "#ff0000" }), "1:1 · Solid color #ff0000"],
    [look({ aspectRatio: "16:9", backgroundMode: "image", backgroundImagePath: "/home/u/Pictures/bg.png" }), "16:9 · Image bg.png"],
    [look({ backgroundMode: "image", backgroundImagePath: "C:\\Users\\u\\bg.jpg", videoFit: "cover" }), "9:16 · Image bg.jpg"],
    [look({ backgroundMode: "color", videoFit: "cover" }), "9:16 · Full screen"],
    [look({ videoFit: "fit" }), "9:16 · Blur fit"],
    // An image mode without a picture renders as blur, and says so.
    [look({ backgroundMode: "image", backgroundImagePath: null }), "9:16 · Blur fill"],
    [look({ aspectRatio: "4:5" }), "9:16 · Blur fill"],
  ])("%o reads %s", (config, words) => {
    expect(describeLook(config)).toBe(words);
  });

  it("a colour that is not shown does not count", () => {
    expect(describeLook(look({ backgroundColor: "#ffffff" }))).toBe(describeLook(look({})));
  });
});
