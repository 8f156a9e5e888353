import { renderToStaticMarkup } from "react-dom/server";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { ProjectSummary } from "../bridge/types";
import { ProjectCard } from "../components/ProjectCard";
import { ProjectImportScreen } from "./ProjectImportScreen";

const texts = (html: string) =>
  html
    .split(/<[^>]+>/)
    .map((t) => t.replaceAll("&#x27;", "'").trim())
    .filter((t) => t !== "");

const noop = () => {};

describe("import screen without a project", () => {
  it("points to the Projects page", () => {
    const html = renderToStaticMarkup(
      <MemoryRouter initialEntries={["/import"]}>
        <Routes>
          <Route path="import" element={<ProjectImportScreen />} />
        </Routes>
      </MemoryRouter>,
    );
    expect(texts(html)).toStrictEqual(["No project selected", "Select a project from the Projects page to import videos.", "Go to Projects"]);
  });
});

describe("project card", () => {
  const project: ProjectSummary = {
    id: "p1",
    name: "Holiday",
    path: "/home/u/Documents/Vantora/Holiday",
    createdAt: "2025-01-01T00:00:00+00:00",
    updatedAt: "2025-01-01T00:00:00+00:00",
    lastOpenedAt: "not a time",
    favorite: true,
    statistics: { clipCount: 0, exportCount: 1, audioCount: 0, captionCount: 0, videoCount: 2, totalSizeBytes: 5 * 1024 * 1024 },
    posterPath: null,
  };

  it.each<[boolean, string[]]>([
    [true, ["Holiday", "Open", "/home/u/Documents/Vantora/Holiday", "2 videos", "5.0 MB", "1 export", "Opened Unknown", "Import"]],
    [false, ["Holiday", "/home/u/Documents/Vantora/Holiday", "2 videos", "5.0 MB", "1 export", "Opened Unknown", "Import"]],
  ])("active %s: texts, named icon buttons and the import link", (isActive, expected) => {
    const html = renderToStaticMarkup(
      <MemoryRouter>
        <ProjectCard project={project} isActive={isActive} onOpen={noop} onToggleFavorite={noop} onRename={noop} onSettings={noop} onDelete={noop} />
      </MemoryRouter>,
    );
    expect(texts(html)).toStrictEqual(expected);
    // Every action says which project it acts on.
    expect([...html.matchAll(/<button[^>]*aria-label="([^"]+)"/g)].map((m) => m[1])).toStrictEqual([
      "Favorite Holiday",
      "Rename Holiday",
      "Settings for Holiday",
      "Delete Holiday",
    ]);
    expect(html).toMatch(/<a[^>]*aria-label="Import into Holiday"/);
    expect(html).toContain('aria-pressed="true"');
    expect(html).toContain('href="/projects/p1/import"');
  });
});

describe("project card poster", () => {
  afterEach(() => vi.unstubAllGlobals());
  const project = (posterPath: string | null): ProjectSummary => ({
    id: "p1",
    name: "Holiday",
    path: "/w/Holiday",
    createdAt: "2025-01-01T00:00:00+00:00",
    updatedAt: "2025-01-01T00:00:00+00:00",
    lastOpenedAt: "2025-01-01T00:00:00+00:00",
    favorite: false,
    statistics: { clipCount: 0, exportCount: 0, audioCount: 0, captionCount: 0, videoCount: 1, totalSizeBytes: 1 },
    posterPath,
  });
  const render = (p: ProjectSummary) =>
    renderToStaticMarkup(
      <MemoryRouter>
        <ProjectCard project={p} isActive={false} onOpen={noop} onToggleFavorite={noop} onRename={noop} onSettings={noop} onDelete={noop} />
      </MemoryRouter>,
    );

  it("shows the poster the listing names, and asks nothing more", () => {
    const invoke = vi.fn();
    vi.stubGlobal("window", { __VANTORA__: { invoke, listen: vi.fn(), assetUrl: (p: string) => `/asset?path=${encodeURIComponent(p)}` } });
    expect(render(project("/w/Holiday/Thumbnails/v_0.jpg"))).toContain('src="/asset?path=%2Fw%2FHoliday%2FThumbnails%2Fv_0.jpg"');
    expect(render(project(null))).not.toContain("<img");
    expect(invoke).not.toHaveBeenCalled();
  });
});
