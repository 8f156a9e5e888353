// Names of the projects that Home creates for an import, from the first file's name:
// drop the last extension, trim, replace each of <>:"/\|?* with "-", keep the first 60 characters; if that is empty use "Project "
// followed by today's local date. If the name (case-insensitively) equals an existing project name, append " 2", " 3", …
// until it is free. (The back end numbers folders too, but only on exact clashes of folder names.)

/** The characters a project name may not contain (the folder name must be valid everywhere). */
const FORBIDDEN = /[<>:"/\\|?*]/g;
const MAX_LENGTH = 60;

/** Today's local date as YYYY-MM-DD: a date text without "/" (which a project name may not hold). */
export function localDateText(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/**
 * The project name Home gives to an import of `fileName`, before it is made unique.
 *   "My:Clip?.mp4" → "My-Clip-", ".mp4" → "Project 2025-03-05".
 */
export function projectNameFromFileName(fileName: string, now: Date = new Date()): string {
  const dot = fileName.lastIndexOf(".");
  const stem = (dot >= 0 ? fileName.slice(0, dot) : fileName).trim().replace(FORBIDDEN, "-");
  // Characters are code points, so a cut never splits an emoji or other astral character.
  const cut = Array.from(stem).slice(0, MAX_LENGTH).join("").trim();
  return cut === "" ? `Project ${localDateText(now)}` : cut;
}

/**
 * `name`, or when it (case-insensitively) equals an existing project name, append " 2", " 3", …
 * until it is free: with "My-Clip-" taken, "my-clip-" → "my-clip- 2".
 */
export function uniqueProjectName(name: string, existingNames: readonly string[]): string {
  const taken = new Set(existingNames.map((n) => n.toLowerCase()));
  if (!taken.has(name.toLowerCase())) return name;
  for (let k = 2; ; k += 1) {
    const candidate = `${name} ${k}`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}
