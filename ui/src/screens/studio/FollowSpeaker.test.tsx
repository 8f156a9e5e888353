import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";

import type { GeneratedShort } from "../../bridge/shortsTypes";
import { DEFAULT_SHORTS_CONFIG } from "../../lib/shorts";
import { PhonePreview } from "./PhonePreview";
import { SettingsPanel } from "./SettingsPanel";

const short = (over: Partial<GeneratedShort>): GeneratedShort => ({
  id: "s1",
  videoId: "v1",
  clipIndex: 0,
  fileName: "short_001_30s.mp4",
  relativePath: "Export/short_001_30s.mp4",
  absolutePath: "/w/P/Export/short_001_30s.mp4",
  thumbnailPath: null,
  startSec: 30,
  endSec: 60,
  durationSec: 30,
  hotScore: 86,
  overlayText: "",
  captionStyle: "bold-center",
  baseAbsolutePath: "",
  captions: [],
  renderConfig: { ...DEFAULT_SHORTS_CONFIG, videoFit: "track" },
  ...over,
});

/** The main video element's markup of the phone preview. */
function previewVideo(s: GeneratedShort): string {
  const html = renderToStaticMarkup(
    <PhonePreview
      sourceUrl="/asset?path=v.mp4"
      short={s}
      look={s.renderConfig ?? DEFAULT_SHORTS_CONFIG}
      backgroundImageUrl={null}
      lines={[]}
      captionStyle="bold-center"
      captionLanguage="english"
      position={{ x: 50, y: 50 }}
      onMove={() => {}}
      onMoveEnd={() => {}}
      onCaptionBounds={() => {}}
      playRequest={0}
      seekRequest={null}
    />,
  );
  return /<video[^>]*aria-label="Short #1 preview"[^>]*>/.exec(html)?.[0] ?? "";
}

describe("Follow speaker", () => {
  it("is the third fit choice, with its hint", () => {
    const html = renderToStaticMarkup(
      <SettingsPanel settings={{ ...DEFAULT_SHORTS_CONFIG, videoFit: "track" }} onChange={() => {}} onTemplate={() => {}} job={null} canStart onContinue={() => {}} />,
    );
    const fits = [...html.matchAll(/<button[^>]*class="fit-option[^"]*"[^>]*aria-pressed="(true|false)"[^>]*>.*?<span class="fit-label">([^<]*)<\/span><span class="fit-description">([^<]*)<\/span>/g)].map((m) => [m[2], m[3]?.replaceAll("&#x27;", "'"), m[1]]);
    expect(fits).toStrictEqual([
      ["Blur fill", "Video keeps proportions, blur fills the gaps", "false"],
      ["Full screen", "Fills the whole phone screen, no bars, no stretch", "false"],
      ["Follow speaker", "Keeps the speaker's face in frame, like a camera operator", "true"],
    ]);
  });

  it("places the whole frame so the crop window of the moment fills the phone", () => {
    const cropPath = { sourceWidth: 1920, sourceHeight: 1080, cropWidth: 608, cropHeight: 1080, points: [{ t: 0, x: 1196, y: 0 }, { t: 30, x: 96, y: 0 }] };
    const video = previewVideo(short({ cropPath }));
    expect(video).toContain('class="phone-video phone-video-tracked"');
    expect(video).toContain('data-crop-x="1196"');
    // The screen shows 608 of 1920 source pixels across, from x = 1196.
    const percent = (name: string) => Number(new RegExp(`[;"]${name}:(-?[0-9.e-]+)%`).exec(video)?.[1]);
    expect(percent("left")).toBeCloseTo((-1196 / 608) * 100, 6);
    expect(percent("width")).toBeCloseTo((1920 / 608) * 100, 6);
    expect(percent("top")).toBeCloseTo(0, 6);
    expect(percent("height")).toBeCloseTo(100, 6);
  });

  it("shows a centre crop, as the file does, without a usable path", () => {
    for (const cropPath of [undefined, null, { sourceWidth: 1920, sourceHeight: 1080, cropWidth: 608, cropHeight: 1080, points: [] }]) {
      const video = previewVideo(short({ cropPath }));
      expect(video).toContain('class="phone-video"');
      expect(video).not.toContain("data-crop-x");
    }
  });
});
