import type { AppError } from "./types";

export const UNEXPECTED_ERROR_MESSAGE = "An unexpected error occurred.";

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

function stringMap(value: unknown): Record<string, string> | undefined {
  if (!isRecord(value) || Array.isArray(value)) return undefined;
  const entries = Object.entries(value);
  if (!entries.every(([, v]) => typeof v === "string")) return undefined;
  return Object.fromEntries(entries) as Record<string, string>;
}

function isAppErrorShape(reason: unknown): reason is { code: string; message: string; details?: unknown } {
  return isRecord(reason) && typeof reason.code === "string" && typeof reason.message === "string";
}

/** The failure's own message: an AppError's, an Error's or object's `message`, or a plain text. */
function messageOf(reason: unknown): string | undefined {
  if (isAppErrorShape(reason)) return reason.message;
  if (typeof reason === "string") return reason === "" ? undefined : reason;
  if (isRecord(reason) && typeof reason.message === "string" && reason.message !== "") return reason.message;
  return undefined;
}

/**
 * Turns whatever a command call rejected with into an AppError:
 *  - {code, message} (the back end's AppError) keeps both, and `details` when it is a string map;
 *  - any other failure carrying a message (an Error, an object with `message`, a plain text such
 *    as the shell's argument rejection) becomes "UNKNOWN" with that message;
 *  - anything else becomes "UNKNOWN" with "An unexpected error occurred.".
 */
export function toAppError(reason: unknown): AppError {
  if (isAppErrorShape(reason)) {
    const details = stringMap(reason.details);
    return details ? { code: reason.code, message: reason.message, details } : { code: reason.code, message: reason.message };
  }
  return { code: "UNKNOWN", message: messageOf(reason) ?? UNEXPECTED_ERROR_MESSAGE };
}

/**
 * The text a screen shows for a failure: its own message, or `fallback` when it carries none
 * (screens name their fallbacks, e.g. "Import failed.").
 */
export function errorMessage(reason: unknown, fallback: string = UNEXPECTED_ERROR_MESSAGE): string {
  const message = messageOf(reason);
  return message === undefined || message.trim() === "" ? fallback : message;
}
