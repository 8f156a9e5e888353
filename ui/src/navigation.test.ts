import { describe, expect, it } from "vitest";

import { activeEntry } from "./navigation";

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
