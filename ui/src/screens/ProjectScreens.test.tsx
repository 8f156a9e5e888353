import { renderToStaticMarkup } from "react-dom/server";
import { MemoryRouter, Route, Routes } from "react-router";
import { describe, expect, it } from "vitest";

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
    expect([...html.matchAll(/<button[^>]*aria-label="([^"]+)"/g)].map((m) => m[1])).toStrictEqual(["Favorite", "Rename", "Settings", "Delete"]);
    expect(html).toContain('aria-pressed="true"');
    expect(html).toContain('href="/projects/p1/import"');
  });
});
