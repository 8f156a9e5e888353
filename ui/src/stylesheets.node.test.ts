import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// The bundler joins every stylesheet into one file, so a block left open in one of them
// swallows the rules of all the others without any error.
const root = dirname(fileURLToPath(import.meta.url));

function stylesheets(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return stylesheets(path);
    return entry.name.endsWith(".css") ? [path] : [];
  });
}

/** The first place a block closes that never opened, or the depth left open at the end. */
function unbalanced(css: string): string | null {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, (c) => c.replace(/[^\n]/g, " ")).replace(/"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'/g, (s) => " ".repeat(s.length));
  let depth = 0;
  let line = 1;
  for (const ch of text) {
    if (ch === "\n") line += 1;
    else if (ch === "{") depth += 1;
    else if (ch === "}" && --depth < 0) return `a "}" on line ${line} closes nothing`;
  }
  return depth === 0 ? null : `${depth} block(s) still open at the end`;
}

describe("stylesheets", () => {
  it("finds the stylesheets", () => {
    expect(stylesheets(root).length).toBeGreaterThan(3);
  });

  it.each(stylesheets(root).map((path) => [relative(root, path), path]))("%s closes every block it opens", (_name, path) => {
    expect(unbalanced(readFileSync(path, "utf8"))).toBeNull();
  });

  it.each([
    ["a { b: c; }", null],
    ["@media (x) { a { b: c; }", "1 block(s) still open at the end"],
    ["a { b: c; } }", 'a "}" on line 1 closes nothing'],
    ["/* { */ a { content: \"{\"; }", null],
  ])("reads %j as %j", (css, expected) => {
    expect(unbalanced(css)).toBe(expected);
  });
});
