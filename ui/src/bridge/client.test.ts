import { afterEach, describe, expect, it, vi } from "vitest";

import { assetUrl, forgetLaunchToken, hasBridge, invoke, listen } from "./client";
import type { FfmpegStatus, ProjectConfig } from "./types";

interface FakeBridge {
  invoke: ReturnType<typeof vi.fn>;
  listen: ReturnType<typeof vi.fn>;
  assetUrl: ReturnType<typeof vi.fn>;
}

function installBridge(overrides: Partial<FakeBridge> = {}): FakeBridge {
  const bridge: FakeBridge = {
    invoke: vi.fn(async () => null),
    listen: vi.fn(async () => () => {}),
    assetUrl: vi.fn((p: string) => `/asset?path=${encodeURIComponent(p)}`),
    ...overrides,
  };
  vi.stubGlobal("window", { __VANTORA__: bridge });
  return bridge;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("invoke", () => {
  it("calls a command without input with no argument at all", async () => {
    const status = { available: false, verifiedAt: "t", binaries: null, errorCode: "FFMPEG_NOT_FOUND", errorMessage: "m" };
    const bridge = installBridge({ invoke: vi.fn(async () => status) });
    await expect(invoke("ffmpeg_get_status")).resolves.toStrictEqual(status);
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    expect(bridge.invoke.mock.calls[0]).toStrictEqual(["ffmpeg_get_status"]);
  });

  it("sends a command's record as the only key `input`", async () => {
    const bridge = installBridge();
    await invoke("projects_rename", { id: "p1", newName: "Holiday" });
    expect(bridge.invoke.mock.calls[0]).toStrictEqual(["projects_rename", { input: { id: "p1", newName: "Holiday" } }]);
  });

  it.each<[string, unknown, object]>([
    ["an AppError as it came", { code: "PROJECT_NOT_FOUND", message: "Project not found." }, { code: "PROJECT_NOT_FOUND", message: "Project not found." }],
    ["a network failure as UNKNOWN", new TypeError("Failed to fetch"), { code: "UNKNOWN", message: "Failed to fetch" }],
    ["a bare text as UNKNOWN", "command projects_get missing required key id", { code: "UNKNOWN", message: "command projects_get missing required key id" }],
    ["anything else as the generic message", 404, { code: "UNKNOWN", message: "An unexpected error occurred." }],
  ])("rejects with %s", async (_name, reason, expected) => {
    installBridge({ invoke: vi.fn(async () => Promise.reject(reason)) });
    await expect(invoke("projects_get", { id: "p1" })).rejects.toStrictEqual(expected);
  });

  it("rejects without calling anything when the page has no bridge", async () => {
    vi.stubGlobal("window", {});
    expect(hasBridge()).toBe(false);
    await expect(invoke("ffmpeg_get_status")).rejects.toMatchObject({ code: "BRIDGE_UNAVAILABLE" });
  });
});

describe("listen", () => {
  it("hands the handler the payload and returns the bridge's unlisten", async () => {
    const unlisten = vi.fn();
    let deliver: ((e: { event: string; payload: unknown }) => void) | undefined;
    const bridge = installBridge({
      listen: vi.fn(async (_name: string, handler: (e: { event: string; payload: unknown }) => void) => {
        deliver = handler;
        return unlisten;
      }),
    });
    const seen: string[][] = [];
    const stop = await listen("window-file-drop", (payload) => seen.push(payload.paths));
    expect(bridge.listen.mock.calls[0]?.[0]).toBe("window-file-drop");
    deliver?.({ event: "window-file-drop", payload: { paths: ["/a/b.mp4", "/c d/é.mov"] } });
    expect(seen).toStrictEqual([["/a/b.mp4", "/c d/é.mov"]]);
    stop();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });
});

describe("assetUrl", () => {
  it("asks the bridge for the local file's URL", () => {
    installBridge();
    expect(assetUrl("/home/u/Vantora/P/Export/short 1.mp4")).toBe("/asset?path=%2Fhome%2Fu%2FVantora%2FP%2FExport%2Fshort%201.mp4");
  });
});

describe("forgetLaunchToken", () => {
  it.each<[string, string | null]>([
    ["http://127.0.0.1:5000/?token=abc", "/"],
    ["http://127.0.0.1:5000/studio?projectId=p&token=abc&videoId=v", "/studio?projectId=p&videoId=v"],
    ["http://127.0.0.1:5000/projects", null],
  ])("%s → %s", (href, expected) => {
    const replaceState = vi.fn();
    vi.stubGlobal("window", { location: { href }, history: { state: null, replaceState } });
    forgetLaunchToken();
    expect(replaceState.mock.calls[0]?.[2] ?? null).toBe(expected);
  });
});

// Compile-time contract of `invoke` and `listen`: `tsc -b` fails when a line under an
// expect-error marker compiles, or when an unmarked line does not.
export async function typeContract(): Promise<void> {
  const status: FfmpegStatus = await invoke("ffmpeg_get_status");
  const project: ProjectConfig = await invoke("projects_create", { name: "Holiday" });
  const picked: string[] | null = await invoke("video_import_pick_files");
  void [status, project, picked];
  // @ts-expect-error an unknown command name
  await invoke("projects_explode");
  // @ts-expect-error a command that takes a record needs it
  await invoke("projects_create");
  // @ts-expect-error a command without input takes no argument
  await invoke("ffmpeg_verify", { name: "x" });
  // @ts-expect-error the record must have the command's keys
  await invoke("projects_rename", { id: "p1" });
  // @ts-expect-error the result type is the command's
  const wrong: ProjectConfig = await invoke("projects_pick_folder");
  void wrong;
  // @ts-expect-error an unknown event name
  await listen("window-file-dropped", () => {});
}
