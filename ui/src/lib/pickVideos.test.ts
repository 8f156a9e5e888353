import { afterEach, describe, expect, it, vi } from "vitest";

import { MAX_IMPORT_FILE_BYTES } from "./importLimits";

type Shell = "window" | "browser";

/** A bridge whose dialog hands back `picked` (or fails), and whose check refuses ".txt" files. */
function installBridge(shell: Shell, picked: () => Promise<string[] | null>) {
  const invoke = vi.fn(async (command: string, args?: { input: Record<string, unknown> }) => {
    if (command === "app_get_shell") return { kind: shell };
    if (command === "video_import_pick_files") return picked();
    if (command.startsWith("video_import_validate")) {
      const name = String(args?.input.fileName ?? args?.input.sourcePath).split("/").pop()!;
      const refused = name.endsWith(".txt");
      return { valid: !refused, fileName: name, fileSizeBytes: 3, extension: "mp4", mimeType: "video/mp4", errorCode: null, errorMessage: refused ? `Unsupported format "${name}".` : null };
    }
    throw { code: "UNKNOWN_COMMAND", message: command };
  });
  vi.stubGlobal("window", { __VANTORA__: { invoke, listen: vi.fn(), assetUrl: vi.fn() } });
  return invoke;
}

/** The page's file input, answering its click with `chosen`. */
function installFileInput(chosen: File[]) {
  const handlers = new Map<string, () => void>();
  const input = {
    files: chosen,
    accept: "",
    multiple: false,
    addEventListener: (type: string, handler: () => void) => handlers.set(type, handler),
    click: () => handlers.get("change")?.(),
    remove: vi.fn(),
  };
  vi.stubGlobal("document", { createElement: () => input, body: { append: vi.fn() } });
  return input;
}

// The shell is asked once per page; each case starts a fresh page.
async function freshPickVideos() {
  vi.resetModules();
  return (await import("./pickVideos")).pickVideos;
}

const commands = (invoke: ReturnType<typeof installBridge>) => invoke.mock.calls.map((c) => c[0]);

afterEach(() => vi.unstubAllGlobals());

describe("pickVideos", () => {
  it("checks each chosen path against the import limit, keeping the good ones and a message per refused one", async () => {
    const invoke = installBridge("window", async () => ["/v/a.mp4", "/v/notes.txt", "/v/b.mov"]);
    const checking = vi.fn();
    const { files, errors } = await (await freshPickVideos())({ onChecking: checking });
    expect(files.map((f) => [f.path, f.fileName])).toStrictEqual([
      ["/v/a.mp4", "a.mp4"],
      ["/v/b.mov", "b.mov"],
    ]);
    expect(errors).toStrictEqual(['Unsupported format "notes.txt".']);
    expect(invoke.mock.calls[2]).toStrictEqual(["video_import_validate", { input: { sourcePath: "/v/a.mp4", maxFileSizeBytes: MAX_IMPORT_FILE_BYTES } }]);
    expect(checking.mock.calls).toStrictEqual([[true], [false]]);
  });

  it("passes a smaller limit on to the check", async () => {
    const invoke = installBridge("window", async () => ["/v/a.mp4"]);
    await (await freshPickVideos())({ maxFileSizeBytes: 100 });
    expect(invoke).toHaveBeenLastCalledWith("video_import_validate", { input: { sourcePath: "/v/a.mp4", maxFileSizeBytes: 100 } });
  });

  it.each<[string, () => Promise<string[] | null>, string[]]>([
    ["a dialog closed without a choice gives nothing", async () => null, []],
    ["an empty choice gives nothing", async () => [], []],
    [
      "a dialog that failed gives its message alone",
      async () => {
        throw { code: "DIALOG_FAILED", message: "The file dialog could not be opened." };
      },
      ["The file dialog could not be opened."],
    ],
  ])("%s, and checks nothing", async (_name, picked, errors) => {
    const invoke = installBridge("window", picked);
    const checking = vi.fn();
    await expect((await freshPickVideos())({ onChecking: checking })).resolves.toStrictEqual({ files: [], errors });
    expect(commands(invoke)).toStrictEqual(["app_get_shell", "video_import_pick_files"]);
    expect(checking).not.toHaveBeenCalled();
  });

  it("in a browser takes the browser's chooser and checks the files by name and size", async () => {
    const invoke = installBridge("browser", async () => {
      throw new Error("the browser has no native dialog");
    });
    const good = new File(["abc"], "a.mp4");
    const input = installFileInput([good, new File(["abc"], "notes.txt")]);
    const { files, errors } = await (await freshPickVideos())();
    expect(input.multiple).toBe(true);
    expect(input.accept).toBe(".mp4,.mov,.avi,.mkv,.webm");
    expect(files.map((f) => [f.path, f.file, f.fileName])).toStrictEqual([["", good, "a.mp4"]]);
    expect(errors).toStrictEqual(['Unsupported format "notes.txt".']);
    expect(commands(invoke)).toStrictEqual(["app_get_shell", "video_import_validate_upload", "video_import_validate_upload"]);
  });
});
