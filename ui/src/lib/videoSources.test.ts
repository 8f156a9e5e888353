import { afterEach, describe, expect, it, vi } from "vitest";

import { cancelPickedImport, checkPicked, importPickedVideo } from "./videoSources";

function installBridge(upload: (command: string, args: unknown, file: Blob, signal?: AbortSignal) => Promise<unknown>) {
  const bridge = {
    invoke: vi.fn(async (command: string, args?: { input: Record<string, unknown> }) => {
      if (command === "video_import_cancel") return false;
      if (command.startsWith("video_import_validate")) {
        const name = String(args?.input.fileName ?? args?.input.sourcePath);
        return { valid: !name.endsWith(".txt"), fileName: name.split("/").pop(), fileSizeBytes: 3, extension: "mp4", mimeType: "video/mp4", errorCode: null, errorMessage: name.endsWith(".txt") ? "Unsupported format \".txt\"." : null };
      }
      return { id: "v1" };
    }),
    upload: vi.fn(upload),
    listen: vi.fn(),
    assetUrl: vi.fn(),
  };
  vi.stubGlobal("window", { __VANTORA__: bridge });
  return bridge;
}

afterEach(() => vi.unstubAllGlobals());

const copyArgs = { projectId: "p1", jobId: "j1", durationSeconds: null, maxFileSizeBytes: 100, autoProcess: false, skipHash: true };

describe("importPickedVideo", () => {
  it("copies a path and uploads a browser file, with the same arguments", async () => {
    const bridge = installBridge(async () => ({ id: "v2" }));
    await importPickedVideo({ path: "/videos/a.mp4" }, copyArgs);
    expect(bridge.invoke.mock.calls[0]).toStrictEqual(["video_import_file", { input: { ...copyArgs, sourcePath: "/videos/a.mp4" } }]);

    const file = new File(["abc"], "Talk (final).mp4");
    await expect(importPickedVideo({ path: "", file }, copyArgs)).resolves.toStrictEqual({ id: "v2" });
    const [command, args, body] = bridge.upload.mock.calls[0]!;
    expect(command).toBe("video_import_upload");
    expect(args).toStrictEqual({ input: { ...copyArgs, fileName: "Talk (final).mp4" } });
    expect(body).toBe(file);
  });

  it("a cancel ends the upload's request and answers as a cancelled import; a broken one says so", async () => {
    installBridge(
      (_c, _a, _f, signal) =>
        new Promise((_, reject) => signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")))),
    );
    const running = importPickedVideo({ path: "", file: new File(["x"], "a.mp4") }, copyArgs);
    await expect(cancelPickedImport("j1")).resolves.toBe(true);
    await expect(running).rejects.toMatchObject({ code: "IMPORT_CANCELLED", message: "Import was cancelled." });
    // Nothing of that job is left to cancel.
    await expect(cancelPickedImport("j1")).resolves.toBe(false);

    installBridge(async () => {
      throw new TypeError("Failed to fetch");
    });
    await expect(importPickedVideo({ path: "", file: new File(["x"], "a.mp4") }, copyArgs)).rejects.toMatchObject({ code: "UPLOAD_FAILED" });

    installBridge(async () => {
      throw { code: "DUPLICATE_FILE", message: "This video has already been imported to this project." };
    });
    await expect(importPickedVideo({ path: "", file: new File(["x"], "a.mp4") }, copyArgs)).rejects.toMatchObject({ code: "DUPLICATE_FILE" });
  });
});

describe("checkPicked", () => {
  it("asks the back end about browser files by name and size, and keeps each file", async () => {
    const bridge = installBridge(async () => null);
    const good = new File(["abc"], "a.mp4");
    const { files, errors } = await checkPicked([good, new File(["abc"], "notes.txt")], 100);
    expect(bridge.invoke.mock.calls[0]).toStrictEqual(["video_import_validate_upload", { input: { fileName: "a.mp4", fileSizeBytes: 3, maxFileSizeBytes: 100 } }]);
    expect(files.map((f) => [f.path, f.file, f.fileName])).toStrictEqual([["", good, "a.mp4"]]);
    expect(errors).toStrictEqual(['Unsupported format ".txt".']);
  });

  it("checks paths where the back end can look at them", async () => {
    const bridge = installBridge(async () => null);
    const { files } = await checkPicked(["/v/b.mp4"], 100);
    expect(bridge.invoke.mock.calls[0]).toStrictEqual(["video_import_validate", { input: { sourcePath: "/v/b.mp4", maxFileSizeBytes: 100 } }]);
    expect(files.map((f) => [f.path, f.file])).toStrictEqual([["/v/b.mp4", undefined]]);
  });
});
