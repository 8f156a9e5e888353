import type { ReactElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it, vi } from "vitest";

import type { ProjectSummary } from "../../bridge/types";
import { ContinueCard } from "./ContinueCard";
import { ImportOverlay, type ImportOverlayProps } from "./ImportOverlay";

/** Visible text of rendered markup, one entry per text node. */
function texts(element: ReactElement): string[] {
  return renderToStaticMarkup(element)
    .split(/<[^>]+>/)
    .map((t) => t.replaceAll("&#x27;", "'").replaceAll("&amp;", "&").trim())
    .filter((t) => t !== "");
}

const overlay = (over: Partial<ImportOverlayProps>): ReactElement => (
  <ImportOverlay phase="importing" fileName="clip.mp4" progressPercent={40} message="Copying video…" error={null} onDismiss={() => {}} {...over} />
);

describe("import overlay", () => {
  it.each<[string, ReactElement, string[]]>([
    ["setting up", overlay({ phase: "creating_project", progressPercent: 10, message: "Creating project…" }), ["Setting up", "clip.mp4", "Creating project…", "10%"]],
    ["copying", overlay({}), ["Importing", "clip.mp4", "Copying video…", "40%"]],
    ["downloading without a file name yet", overlay({ phase: "downloading", fileName: "", progressPercent: 52.5, message: "Downloading… 50.0%" }), ["Downloading", "Importing", "Downloading… 50.0%", "53%"]],
    ["failed: no progress bar, the error and Dismiss", overlay({ phase: "error", error: "Import was cancelled." }), ["Failed", "clip.mp4", "Import was cancelled.", "Dismiss"]],
    [
      "copying with its bytes and Cancel",
      overlay({ progressPercent: 53.75, copy: { jobId: "j", bytesCopied: 512 * 2 ** 20, totalBytes: 2 * 2 ** 30, fileNumber: 1, fileCount: 1, cancelRequested: false }, onCancel: () => {} }),
      ["Importing", "clip.mp4", "Copying video…", "54%", "512 MB of 2.0 GB", "Cancel"],
    ],
    [
      "a cancel under way",
      overlay({ copy: { jobId: "j", bytesCopied: 1, totalBytes: 10, fileNumber: 2, fileCount: 3, cancelRequested: true }, onCancel: () => {} }),
      ["Importing", "clip.mp4", "Copying video…", "40%", "1 B of 10 B · file 2 of 3", "Cancelling…"],
    ],
    ["idle shows nothing", overlay({ phase: "idle" }), []],
    ["complete shows nothing (the toast takes over)", overlay({ phase: "complete", progressPercent: 100 }), []],
  ])("%s", (_name, element, expected) => {
    expect(texts(element)).toStrictEqual(expected);
  });
});

describe("continue card", () => {
  const project = (videoCount: number, lastOpenedAt: string) =>
    ({ id: "p", name: "Holiday", lastOpenedAt, statistics: { videoCount } }) as ProjectSummary;

  it.each<[number, string]>([
    [1, "1 video"],
    [0, "0 videos"],
    [3, "3 videos"],
  ])("%d videos read %s", (count, shown) => {
    vi.useFakeTimers({ now: new Date("2025-06-01T12:00:00Z") });
    try {
      const element = <ContinueCard project={project(count, "2025-06-01T10:30:00+00:00")} busy={false} onContinue={() => {}} />;
      expect(texts(element)).toStrictEqual(["Continue Last Project", "Holiday", `Last opened 1h ago · ${shown}`, "Continue"]);
    } finally {
      vi.useRealTimers();
    }
  });
});
