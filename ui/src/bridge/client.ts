// The only module that touches window.__VANTORA__, the bridge object the desktop app loads
// into its page: {invoke, listen, assetUrl}. Everything else imports from here.
import type { CommandArgs, CommandName, CommandResult } from "./commands";
import { toAppError } from "./errors";
import type { EventName, EventPayload } from "./events";
import type { AppError } from "./types";

interface BridgeEvent {
  event: string;
  payload: unknown;
}

interface VantoraBridge {
  invoke(command: string, args?: unknown): Promise<unknown>;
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
 * Takes the launch token out of the address bar once the page has loaded: the bridge keeps
 * the session in its cookie, and the screens' own query keys stay clean.
 */
export function forgetLaunchToken(): void {
  const url = new URL(window.location.href);
  if (!url.searchParams.has("token")) return;
  url.searchParams.delete("token");
  window.history.replaceState(window.history.state, "", `${url.pathname}${url.search}${url.hash}`);
}
