import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { ProjectSummary } from "../bridge/types";
import { useProjectsStore } from "./projects";

const summary = (id: string): ProjectSummary => ({
  id,
  name: `Project ${id}`,
  path: `/w/${id}`,
  createdAt: "2025-01-01T00:00:00+00:00",
  updatedAt: "2025-01-01T00:00:00+00:00",
  lastOpenedAt: "2025-01-01T00:00:00+00:00",
  favorite: false,
  statistics: { clipCount: 0, exportCount: 0, audioCount: 0, captionCount: 0, videoCount: 0, totalSizeBytes: 0 },
  posterPath: null,
});

function installBridge(answers: Record<string, () => unknown>) {
  const invoke = vi.fn(async (command: string) => {
    const answer = answers[command];
    if (!answer) throw { code: "UNKNOWN_COMMAND", message: `Unknown command \`${command}\`` };
    return answer();
  });
  vi.stubGlobal("window", { __VANTORA__: { invoke, listen: vi.fn(), assetUrl: vi.fn() } });
  return invoke;
}

const initial = useProjectsStore.getState();
beforeEach(() => useProjectsStore.setState(initial, true));
afterEach(() => vi.unstubAllGlobals());

describe("projects store loadAll", () => {
  it("loads workspace, projects and recent projects with one listing of the workspace", async () => {
    const invoke = installBridge({
      projects_overview: () => ({ workspace: { root: "/w", projectCount: 2 }, projects: [summary("a"), summary("b")], recentProjects: [summary("b")] }),
    });
    await useProjectsStore.getState().loadAll();
    const s = useProjectsStore.getState();
    expect(invoke.mock.calls.map((c) => c[0])).toStrictEqual(["projects_overview"]);
    expect(s.workspace).toStrictEqual({ root: "/w", projectCount: 2 });
    expect(s.projects.map((p) => p.id)).toStrictEqual(["a", "b"]);
    expect(s.recentProjects.map((p) => p.id)).toStrictEqual(["b"]);
    expect(s.isLoading).toBe(false);
    expect(s.error).toBeNull();
  });

  it("keeps the lists it had and stores the message when a load fails", async () => {
    useProjectsStore.setState({ projects: [summary("old")], recentProjects: [summary("old")], workspace: { root: "/w", projectCount: 1 } });
    installBridge({
      projects_overview: () => {
        throw { code: "READ_FAILED", message: "Failed to read project.json: Permission denied" };
      },
    });
    await useProjectsStore.getState().loadAll();
    const s = useProjectsStore.getState();
    expect(s.projects.map((p) => p.id)).toStrictEqual(["old"]);
    expect(s.recentProjects.map((p) => p.id)).toStrictEqual(["old"]);
    expect(s.workspace).toStrictEqual({ root: "/w", projectCount: 1 });
    expect(s.error).toBe("Failed to read project.json: Permission denied");
    expect(s.isLoading).toBe(false);
  });
});
