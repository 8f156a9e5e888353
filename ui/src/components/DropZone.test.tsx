import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";

import { DropZone } from "./DropZone";

const noop = () => {};

describe("DropZone markup", () => {
  it("shows the invitation, the limit and one chip per format", () => {
    const html = renderToStaticMarkup(<DropZone onFiles={noop} onError={noop} />);
    const texts = html.split(/<[^>]+>/).filter((t) => t.trim() !== "");
    expect(texts).toStrictEqual([
      "Drop videos here or click to browse",
      "Supports MP4, MOV, AVI, MKV, WEBM — up to 5 GB per file",
      ".mp4",
      ".mov",
      ".avi",
      ".mkv",
      ".webm",
    ]);
    expect(html).not.toContain("disabled");
  });

  it("is an inert button while disabled", () => {
    const html = renderToStaticMarkup(<DropZone onFiles={noop} onError={noop} disabled />);
    expect(html).toMatch(/^<button[^>]* class="drop-zone drop-zone-disabled"[^>]* disabled=""/);
  });
});
