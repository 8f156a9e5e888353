// How each caption template looks once burned, taken from the subtitle writer's override tags
// (they win over its style lines), so tiles and the phone preview draw what the short will show.
// Sizes are in the subtitle frame's units: a 9:16 short is 1920 units high.
import type { CSSProperties } from "react";

import { captionFontStack } from "./captionFonts";
import { captionFont, OVERLAY_TEXT_FONT } from "./shorts";

export interface CaptionLook {
  fontSize: number;
  bold: boolean;
  /** Fill of a word once it is spoken (or of every word, for templates without word timing). */
  fill: string;
  /** Fill of a word not yet spoken: "transparent" for templates that reveal words one by one. */
  upcomingFill: string;
  outline: string;
  outlineWidth: number;
  shadow: number;
  /** Soft glow around the outline. */
  glow: boolean;
  /** Drawn on an opaque box. */
  box: boolean;
}

const BLACK = "#000000";

const LOOKS: Record<string, CaptionLook> = {
  "bold-center": { fontSize: 70, bold: true, fill: "#ffffff", upcomingFill: "transparent", outline: BLACK, outlineWidth: 6, shadow: 2, glow: false, box: false },
  "capcut-box": { fontSize: 52, bold: true, fill: "#ffffff", upcomingFill: "transparent", outline: BLACK, outlineWidth: 0, shadow: 0, glow: false, box: true },
  "tiktok-yellow": { fontSize: 76, bold: true, fill: "#ffff00", upcomingFill: "transparent", outline: BLACK, outlineWidth: 7, shadow: 3, glow: false, box: false },
  "neon-glow": { fontSize: 64, bold: true, fill: "#ffcc00", upcomingFill: "transparent", outline: "#ff8800", outlineWidth: 4, shadow: 0, glow: true, box: false },
  "outline-pop": { fontSize: 68, bold: true, fill: "#ffffff", upcomingFill: "transparent", outline: "#ff4400", outlineWidth: 8, shadow: 0, glow: false, box: false },
  "word-pop": { fontSize: 72, bold: true, fill: "#ffff00", upcomingFill: "#ffff00", outline: BLACK, outlineWidth: 5, shadow: 2, glow: false, box: false },
  "subtitle-bar": { fontSize: 44, bold: false, fill: "#ffffff", upcomingFill: "transparent", outline: BLACK, outlineWidth: 0, shadow: 0, glow: false, box: true },
  "minimal-bottom": { fontSize: 46, bold: false, fill: "#ffffff", upcomingFill: "transparent", outline: BLACK, outlineWidth: 2, shadow: 1, glow: false, box: false },
  // Karaoke words are yellow until spoken, then turn to the dim primary colour.
  karaoke: { fontSize: 54, bold: true, fill: "#444444", upcomingFill: "#ffff00", outline: BLACK, outlineWidth: 3, shadow: 0, glow: false, box: false },
};

export function captionLook(style: string): CaptionLook {
  return LOOKS[style] ?? (LOOKS["bold-center"] as CaptionLook);
}

/** The text the user puts on top of a short: Arial 52, white, bold, thin black outline. */
export const OVERLAY_LOOK: CaptionLook = {
  fontSize: 52,
  bold: true,
  fill: "#ffffff",
  upcomingFill: "#ffffff",
  outline: BLACK,
  outlineWidth: 3,
  shadow: 1,
  glow: false,
  box: false,
};

/** An outline drawn as a ring of text shadows (CSS strokes eat into the glyphs instead). */
function outlineShadows(color: string, width: number, glow: boolean): string[] {
  if (width <= 0) return [];
  const steps = 12;
  const rings: string[] = [];
  for (let i = 0; i < steps; i++) {
    const a = (2 * Math.PI * i) / steps;
    rings.push(`${(Math.cos(a) * width).toFixed(2)}px ${(Math.sin(a) * width).toFixed(2)}px 0 ${color}`);
  }
  if (glow) rings.push(`0 0 ${(width * 2.5).toFixed(2)}px ${color}`, `0 0 ${(width * 4).toFixed(2)}px ${color}`);
  return rings;
}

/**
 * CSS for a caption drawn at `scale` CSS pixels per subtitle unit (a phone screen 441 px high
 * shows a 1920-unit frame at 441 / 1920). Words set their own colour (see `wordColor`).
 */
export function captionCss(look: CaptionLook, fontFamily: string, scale: number): CSSProperties {
  const width = Math.max(look.outlineWidth * scale, look.outlineWidth > 0 ? 0.75 : 0);
  const shadows = outlineShadows(look.outline, width, look.glow);
  if (look.shadow > 0) {
    const d = Math.max(look.shadow * scale, 0.75).toFixed(2);
    shadows.push(`${d}px ${d}px 0 rgba(0, 0, 0, 0.5)`);
  }
  return {
    fontFamily: captionFontStack(fontFamily),
    fontSize: `${(look.fontSize * scale).toFixed(2)}px`,
    fontWeight: look.bold ? 700 : 400,
    lineHeight: 1.15,
    color: look.fill,
    textShadow: shadows.length > 0 ? shadows.join(", ") : "none",
    ...(look.box ? { background: "rgba(0, 0, 0, 0.78)", padding: `${(6 * scale).toFixed(2)}px ${(14 * scale).toFixed(2)}px` } : {}),
  };
}

export function templateCaptionCss(style: string, language: string, scale: number): CSSProperties {
  return captionCss(captionLook(style), captionFont(style, language), scale);
}

export function overlayTextCss(scale: number): CSSProperties {
  return captionCss(OVERLAY_LOOK, OVERLAY_TEXT_FONT, scale);
}

/** A word's fill at `offset` seconds into its caption, given when it is spoken (`at`). */
export function wordColor(look: CaptionLook, at: number, offset: number): string {
  return offset >= at ? look.fill : look.upcomingFill;
}
