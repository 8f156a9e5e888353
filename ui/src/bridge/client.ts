// The only module that touches window.__VANTORA__, the bridge object the desktop app loads
// into its page: {invoke, listen, assetUrl}. Everything else imports from here.
import type { CommandArgs, CommandName, CommandResult } from "./commands";
import { toAppError } from "./errors";
import type { EventName, EventPayload } from "./events";
import type { AppError, ImportedVideo, ShellInfo, UploadVideoInput } from "./types";

interface BridgeEvent {
  event: string;
  payload: unknown;
}

interface VantoraBridge {
  invoke(command: string, args?: unknown): Promise<unknown>;
  upload(command: string, args: unknown, file: Blob, signal?: AbortSignal): Promise<unknown>;
  listen(event: string, handler: (event: BridgeEvent) => void): Promise<() => void>;
  assetUrl(path: string): string;
}

declare global {
  interface Window {
    __VANTORA__?: VantoraBridge;
  }
}

export type Unlisten = () => void;

function bridge(): VantoraBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__VANTORA__;
}

const NO_BRIDGE: AppError = {
  code: "BRIDGE_UNAVAILABLE",
  message: "Vantora is a desktop app: this page is not connected to it.",
};

/** True inside the desktop app; false in an ordinary browser tab. */
export function hasBridge(): boolean {
  return bridge() !== undefined;
}

/**
 * Calls a back-end command. A command with an input record is sent `{input: record}`, one
 * without gets no argument. Resolves with the command's result; rejects with an AppError
 * (converted by `toAppError`, so `code` and `message` are always there).
 */
export async function invoke<K extends CommandName>(command: K, ...args: CommandArgs<K>): Promise<CommandResult<K>> {
  const b = bridge();
  if (!b) throw NO_BRIDGE;
  try {
    const result = args.length === 0 ? await b.invoke(command) : await b.invoke(command, { input: args[0] });
    return result as CommandResult<K>;
  } catch (reason) {
    throw toAppError(reason);
  }
}

let shellKind: Promise<ShellInfo["kind"]> | null = null;

/**
 * Which shell shows the page, asked of the back end once: "window" has native dialogs and window
 * drops; "browser" uses its own file input, drops and downloads.
 */
export function getShellKind(): Promise<ShellInfo["kind"]> {
  shellKind ??= invoke("app_get_shell").then(
    (shell) => shell.kind,
    (reason: unknown) => {
      shellKind = null;
      throw reason;
    },
  );
  return shellKind;
}

const uploads = new Map<string, AbortController>();

export const UPLOAD_CANCELLED: AppError = { code: "IMPORT_CANCELLED", message: "Import was cancelled." };
export const UPLOAD_BROKEN: AppError = { code: "UPLOAD_FAILED", message: "The upload was interrupted. Please try again." };

/**
 * Imports `file` by sending its bytes to the back end in one streaming request (the browser reads
 * the file as it sends; the page never holds it). Progress arrives as for a local import.
 * Rejects with the import's AppError, IMPORT_CANCELLED after cancelUpload, or UPLOAD_FAILED when
 * the connection broke off.
 */
export async function uploadVideo(input: UploadVideoInput, file: Blob): Promise<ImportedVideo> {
  const b = bridge();
  if (!b) throw NO_BRIDGE;
  const controller = new AbortController();
  uploads.set(input.jobId, controller);
  try {
    return (await b.upload("video_import_upload", { input }, file, controller.signal)) as ImportedVideo;
  } catch (reason) {
    if (controller.signal.aborted) throw UPLOAD_CANCELLED;
    // fetch itself failed: no reply came (the connection broke, or the back end closed it early).
    if (reason instanceof TypeError) throw UPLOAD_BROKEN;
    throw toAppError(reason);
  } finally {
    uploads.delete(input.jobId);
  }
}

/** Stops the upload of `jobId` from this page; false when none runs. */
export function cancelUpload(jobId: string): boolean {
  const controller = uploads.get(jobId);
  if (!controller) return false;
  controller.abort();
  return true;
}

/**
 * Subscribes to a back-end event; the handler receives the payload. Resolves with the function
 * that ends the subscription (call it when the owning screen or operation ends).
 */
export async function listen<E extends EventName>(event: E, handler: (payload: EventPayload<E>) => void): Promise<Unlisten> {
  const b = bridge();
  if (!b) throw NO_BRIDGE;
  try {
    return await b.listen(event, (e) => handler(e.payload as EventPayload<E>));
  } catch (reason) {
    throw toAppError(reason);
  }
}

/** URL under which the page can load a local file (video, thumbnail, short) by absolute path. */
export function assetUrl(absolutePath: string): string {
  const b = bridge();
  return b ? b.assetUrl(absolutePath) : "";
}

/**
 * Has the browser save a local file (one the page may show) as `fileName`: its own download, for a
 * browser, which has no save dialog that gives the back end a path.
 */
export function saveThroughBrowser(absolutePath: string, fileName: string): void {
  const url = assetUrl(absolutePath);
  if (!url) throw NO_BRIDGE;
  const link = document.createElement("a");
  link.href = `${url}&download=${encodeURIComponent(fileName)}`;
  link.download = fileName;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
}

/**
 * Takes the launch token out of the address bar once the page has loaded: the bridge keeps
 * the session in its cookie, and the screens' own query keys stay clean.
 */
export function forgetLaunchToken(): void {
  const url = new URL(window.location.href);
  if (!url.searchParams.has("token")) return;
  url.searchParams.delete("token");
  window.history.replaceState(window.history.state, "", `${url.pathname}${url.search}${url.hash}`);
}
