// The free look-alikes of the caption styles' Windows fonts, as the burn draws them on Linux
// (src/fonts/caption-fonts.conf in the back end). The build copies the Debian font files into
// dist/fonts/ when they exist (vite.config.ts); where they do not (a Windows build), the faces
// fail to load and the page falls back to the system's own font of the style's name.
//
// FFmpeg's subtitle renderer sizes a font by its Windows ascent + descent, the page by its em, so
// each face is adjusted to the em the burn gives it: Liberation Sans 2048 / (1854 + 434), Bebas Neue
// 1000 / 1200, Noto Sans Devanagari 1000 / 1304 and Noto Nastaliq Urdu 1000 / 2500, the last two
// times the enlargement the subtitle writer applies to Hindi (1.17) and Urdu (1.4).
export interface CaptionFontFace {
  /** The style's font name, as the subtitle file names it. */
  styleFont: string;
  regular: string;
  bold: string;
  sizeAdjust: number;
}

export const CAPTION_FONT_FACES: CaptionFontFace[] = [
  { styleFont: "Arial", regular: "LiberationSans-Regular.ttf", bold: "LiberationSans-Bold.ttf", sizeAdjust: 2048 / 2288 },
  { styleFont: "Impact", regular: "BebasNeue-Regular.otf", bold: "BebasNeue-Bold.otf", sizeAdjust: 1000 / 1200 },
  {
    styleFont: "Urdu Typesetting",
    regular: "NotoNastaliqUrdu-Regular.ttf",
    bold: "NotoNastaliqUrdu-Bold.ttf",
    sizeAdjust: (1000 / 2500) * 1.4,
  },
  {
    styleFont: "Nirmala UI",
    regular: "NotoSansDevanagari-Regular.ttf",
    bold: "NotoSansDevanagari-Bold.ttf",
    sizeAdjust: (1000 / 1304) * 1.17,
  },
];

/** The page's family of a look-alike face: "Vantora Arial" for "Arial". */
export function lookAlikeFamily(styleFont: string): string {
  return `Vantora ${styleFont}`;
}

/** The CSS font-family list for a style's font: its look-alike first, then the font itself. */
export function captionFontStack(styleFont: string): string {
  return `"${lookAlikeFamily(styleFont)}", "${styleFont}", sans-serif`;
}

/** @font-face rules for every look-alike, regular and bold, served from /fonts/. */
export function captionFontFaceCss(faces: CaptionFontFace[] = CAPTION_FONT_FACES): string {
  return faces
    .flatMap((face) =>
      [
        [face.regular, 400],
        [face.bold, 700],
      ].map(
        ([file, weight]) =>
          `@font-face { font-family: "${lookAlikeFamily(face.styleFont)}"; src: url("/fonts/${file}"); ` +
          `font-weight: ${weight}; font-display: block; size-adjust: ${(face.sizeAdjust * 100).toFixed(2)}%; }`,
      ),
    )
    .join("\n");
}

/** Adds the rules once to the page's head (the style policy allows inline style elements). */
export function installCaptionFonts(doc: Document = document): void {
  if (doc.getElementById("vantora-caption-fonts")) return;
  const style = doc.createElement("style");
  style.id = "vantora-caption-fonts";
  style.textContent = captionFontFaceCss();
  doc.head.appendChild(style);
}
