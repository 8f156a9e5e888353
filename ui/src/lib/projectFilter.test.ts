import { describe, expect, it } from "vitest";

import type { ProjectSummary } from "../bridge/types";
import { countLabel, filterProjects, projectCountLabel, type ProjectFilter } from "./projectFilter";

function project(id: string, openedMinutesAgo: number, favorite = false, name = `Project ${id}`, path = `/home/u/Documents/Vantora/${name}`): ProjectSummary {
  const opened = new Date(Date.UTC(2025, 5, 1, 12, 0) - openedMinutesAgo * 60_000).toISOString().replace("Z", "+00:00");
  return {
    id,
    name,
    path,
    createdAt: opened,
    updatedAt: opened,
    lastOpenedAt: opened,
    favorite,
    statistics: { clipCount: 0, exportCount: 0, audioCount: 0, captionCount: 0, videoCount: 0, totalSizeBytes: 0 },
    posterPath: null,
  };
}

// Twelve projects opened 1..12 minutes ago (p1 most recent); p11 and p5 are favourites.
const twelve = Array.from({ length: 12 }, (_, i) => project(`p${i + 1}`, i + 1, i + 1 === 11 || i + 1 === 5));

describe("filterProjects", () => {
  it.each<[string, readonly ProjectSummary[], ProjectFilter, string, string[]]>([
    ["all: favourites first, then newest opening", twelve, "all", "", ["p5", "p11", "p1", "p2", "p3", "p4", "p6", "p7", "p8", "p9", "p10", "p12"]],
    ["recent: the 10 most recently opened, favourites first", twelve, "recent", "", ["p5", "p1", "p2", "p3", "p4", "p6", "p7", "p8", "p9", "p10"]],
    ["favorites: only favourites", twelve, "favorites", "", ["p5", "p11"]],
    ["query matches the name without regard to case", [project("a", 1, false, "Holiday Trip"), project("b", 2, false, "Work")], "all", "hOLIday", ["a"]],
    [
      "query matches the path",
      [project("a", 1, false, "Alpha", "/mnt/media/Talks/Alpha"), project("b", 2, false, "Beta")],
      "all",
      "TALKS",
      ["a"],
    ],
    ["a query of spaces keeps everything", [project("a", 2), project("b", 1)], "all", "   ", ["b", "a"]],
    ["query and filter together", twelve, "favorites", "project p1", ["p11"]],
    ["nothing matches", twelve, "all", "zebra", []],
    [
      "an unreadable opening time sorts last",
      [{ ...project("bad", 0), lastOpenedAt: "yesterday" }, project("old", 60 * 24 * 400), project("new", 1)],
      "all",
      "",
      ["new", "old", "bad"],
    ],
  ])("%s", (_name, projects, filter, query, expected) => {
    expect(filterProjects(projects, filter, query).map((p) => p.id)).toStrictEqual(expected);
  });

  it("leaves the list it was given untouched", () => {
    const list = [project("a", 5), project("b", 1, true)];
    const before = list.map((p) => p.id);
    filterProjects(list, "recent", "");
    expect(list.map((p) => p.id)).toStrictEqual(before);
  });
});

describe("count labels", () => {
  it.each<[number, string]>([
    [0, "0 projects"],
    [1, "1 project"],
    [2, "2 projects"],
  ])("%i → %s", (n, label) => {
    expect(projectCountLabel(n)).toBe(label);
  });

  it("pluralises other nouns the same way", () => {
    expect([countLabel(1, "video"), countLabel(3, "video"), countLabel(0, "export")]).toStrictEqual(["1 video", "3 videos", "0 exports"]);
  });
});
