const BYTE_UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

/**
 * Byte count for people: the largest unit (powers of 1024, up to TB) not above the value, no
 * decimals in B or from 10 up, one decimal below 10. null, non-finite, negative and 0 → "0 B".
 *   1023 → "1023 B", 1024 → "1.0 KB", 10752 → "11 KB" (10.5 rounds up), 5 GiB → "5.0 GB".
 */
export function formatBytes(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes) || bytes <= 0) return "0 B";
  let unit = 0;
  let value = bytes;
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const digits = unit === 0 || value >= 10 ? 0 : 1;
  return `${value.toFixed(digits)} ${BYTE_UNITS[unit]}`;
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/**
 * A stored timestamp as a Date, or null when it cannot be read. Fractions of a second are cut
 * to milliseconds first: the back end writes up to nine digits ("…05.123456700+00:00"), which
 * not every JavaScript engine's date parser accepts.
 */
export function parseTimestamp(timestamp: string | null | undefined): Date | null {
  if (timestamp === null || timestamp === undefined || timestamp.trim() === "") return null;
  const normalised = timestamp.replace(/(T\d{2}:\d{2}:\d{2})\.(\d+)/, (_, time: string, fraction: string) => `${time}.${fraction.slice(0, 3).padEnd(3, "0")}`);
  const time = new Date(normalised);
  return Number.isNaN(time.getTime()) ? null : time;
}

/**
 * How long ago `timestamp` was: "Just now" under a minute (and for times ahead of `now`),
 * "{m}m ago", "{h}h ago", "{d}d ago" under 7 days (whole units, rounded down), then the local
 * short date ("Mar 5", with the year when it is not the current one). Unparseable → "Unknown".
 */
export function formatRelativeTime(
  timestamp: string | null | undefined,
  now: Date = new Date(),
  locale?: string,
): string {
  const time = parseTimestamp(timestamp);
  if (time === null) return "Unknown";
  const elapsed = now.getTime() - time.getTime();
  if (elapsed < MINUTE) return "Just now";
  if (elapsed < HOUR) return `${Math.floor(elapsed / MINUTE)}m ago`;
  if (elapsed < DAY) return `${Math.floor(elapsed / HOUR)}h ago`;
  if (elapsed < 7 * DAY) return `${Math.floor(elapsed / DAY)}d ago`;
  const sameYear = time.getFullYear() === now.getFullYear();
  return time.toLocaleDateString(locale, sameYear ? { month: "short", day: "numeric" } : { month: "short", day: "numeric", year: "numeric" });
}

/**
 * A long text cut in the middle: `head` may shrink behind an ellipsis while `tail`, its last
 * `tailChars` characters (code points), always shows; a short text is all tail.
 * "Original/My long interview take 3.mp4" with 10 → "Original/My long interview " + "take 3.mp4".
 */
export function middleEllipsisParts(text: string, tailChars = 16): { head: string; tail: string } {
  const chars = Array.from(text);
  if (chars.length <= tailChars) return { head: "", tail: text };
  return { head: chars.slice(0, chars.length - tailChars).join(""), tail: chars.slice(-tailChars).join("") };
}
