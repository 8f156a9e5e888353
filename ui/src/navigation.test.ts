import { describe, expect, it } from "vitest";

import { activeEntry, projectImportRoute, studioRoute } from "./navigation";

describe("activeEntry", () => {
  it.each<[string, string | null]>([
    ["/", "Home"],
    ["/studio", "Shorts Studio"],
    ["/studio/", "Shorts Studio"],
    ["/projects", "Projects"],
    ["/projects/3f2a/import", "Projects"],
    ["/projectsx", null],
    ["/home", null],
    ["/unknown/page", null],
  ])("%s → %s", (pathname, label) => {
    expect(activeEntry(pathname)?.label ?? null).toBe(label);
  });
});

describe("studioRoute", () => {
  it.each<[string, string | null | undefined, string | null | undefined, string]>([
    ["no ids", undefined, undefined, "/studio"],
    ["null ids", null, null, "/studio"],
    ["a video without its project", null, "v1", "/studio"],
    ["project only", "p1", undefined, "/studio?projectId=p1"],
    ["project and an empty video id", "p1", "", "/studio?projectId=p1"],
    ["both", "p1", "v1", "/studio?projectId=p1&videoId=v1"],
    ["ids needing encoding", "a b&c", "v=1/é", "/studio?projectId=a+b%26c&videoId=v%3D1%2F%C3%A9"],
  ])("%s", (_name, projectId, videoId, expected) => {
    expect(studioRoute(projectId, videoId)).toBe(expected);
  });

  it("reads back as the ids it was given", () => {
    const query = new URLSearchParams(studioRoute("a b&c?", "v#1+2").split("?").slice(1).join("?"));
    expect([query.get("projectId"), query.get("videoId")]).toStrictEqual(["a b&c?", "v#1+2"]);
  });
});

describe("projectImportRoute", () => {
  it.each([
    ["3f2a", "/projects/3f2a/import"],
    ["a b/c", "/projects/a%20b%2Fc/import"],
  ])("%s → %s", (projectId, expected) => {
    expect(projectImportRoute(projectId)).toBe(expected);
  });
});
