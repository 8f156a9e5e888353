import { describe, expect, it } from "vitest";

import { templateCaptionCss } from "./captionLook";
import { CAPTION_FONT_FACES, captionFontFaceCss, captionFontStack } from "./captionFonts";
import { captionFont } from "./shorts";

describe("caption look-alike fonts", () => {
  it("puts each style font's look-alike first and the font itself second", () => {
    const cases: [string, string, string][] = [
      ["bold-center", "english", '"Vantora Impact", "Impact", sans-serif'],
      ["capcut-box", "roman-urdu", '"Vantora Arial", "Arial", sans-serif'],
      ["capcut-box", "urdu", '"Vantora Urdu Typesetting", "Urdu Typesetting", sans-serif'],
      ["karaoke", "hindi", '"Vantora Nirmala UI", "Nirmala UI", sans-serif'],
    ];
    for (const [style, language, stack] of cases) {
      expect(templateCaptionCss(style, language, 1).fontFamily).toBe(stack);
      expect(captionFontStack(captionFont(style, language))).toBe(stack);
    }
  });

  it("has a regular and a bold face for every font a style can name, sized as the burn sizes them", () => {
    const css = captionFontFaceCss();
    for (const font of ["Arial", "Impact", "Urdu Typesetting", "Nirmala UI"]) {
      const rules = css.split("\n").filter((rule) => rule.includes(`"Vantora ${font}"`));
      expect(rules.map((rule) => /font-weight: (\d+)/.exec(rule)?.[1])).toEqual(["400", "700"]);
    }
    // Em per unit of size: the burn's (Windows ascent + descent) times the writer's enlargement.
    const adjust = Object.fromEntries(CAPTION_FONT_FACES.map((f) => [f.styleFont, f.sizeAdjust]));
    expect(adjust["Arial"]).toBeCloseTo(0.8951, 4);
    expect(adjust["Impact"]).toBeCloseTo(0.8333, 4);
    expect(adjust["Urdu Typesetting"]).toBeCloseTo(0.56, 4);
    expect(adjust["Nirmala UI"]).toBeCloseTo(0.8972, 4);
    expect(css).toContain('src: url("/fonts/NotoNastaliqUrdu-Bold.ttf"); font-weight: 700; font-display: block; size-adjust: 56.00%;');
  });
});
