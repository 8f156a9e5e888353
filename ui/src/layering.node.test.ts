import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// Screens and components are built on stores and lib, never the other way round: a store that
// reaches into a screen drags the screen's imports (and its styles) along wherever it is used.
const root = dirname(fileURLToPath(import.meta.url));
const LOWER_LAYERS = ["stores", "lib"];
const UPPER_LAYERS = ["screens", "components"];

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

/** Every module `source` imports or re-exports, statically or dynamically, as written. */
function importedModules(source: string): string[] {
  const text = source.replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*/g, "");
  const found = [...text.matchAll(/\bfrom\s*["']([^"']+)["']|\bimport\s*\(?\s*["']([^"']+)["']/g)];
  return found.map((m) => (m[1] ?? m[2])!);
}

/** The imports of the file at `path` (relative to src) that reach a screen or a component. */
function upwardImports(path: string, source: string): string[] {
  return importedModules(source).filter((module) => {
    const target = module.startsWith(".") ? relative(root, resolve(root, dirname(path), module)) : module;
    return target.split(/[\\/]/).some((part) => UPPER_LAYERS.includes(part));
  });
}

const files = LOWER_LAYERS.flatMap((layer) => sourceFiles(join(root, layer))).map((path) => relative(root, path));

describe("layering", () => {
  it("finds the stores and the lib files", () => {
    expect(files).toContain(join("stores", "homeImport.ts"));
    expect(files).toContain(join("lib", "shorts.ts"));
  });

  it.each(files)("%s imports no screen or component", (path) => {
    expect(upwardImports(path, readFileSync(join(root, path), "utf8"))).toStrictEqual([]);
  });

  it.each<[string, string, string[]]>([
    ["stores/homeImport.ts", 'import {\n  failureText,\n} from "../screens/home/importRules";', ["../screens/home/importRules"]],
    ["lib/x.ts", 'import type { DownloadState } from "../screens/studio/ShortCard";', ["../screens/studio/ShortCard"]],
    ["lib/x.ts", 'export { DropZone } from "../components/DropZone";', ["../components/DropZone"]],
    ["stores/x.ts", 'const screen = await import("../screens/HomeScreen");', ["../screens/HomeScreen"]],
    ["stores/x.ts", 'import "../components/layout/shortsBanner.css";', ["../components/layout/shortsBanner.css"]],
    ["stores/x.ts", 'import { a } from "./projects";\nimport { b } from "../lib/shorts";\nimport { create } from "zustand";', []],
    ["stores/x.ts", '// moved from "../screens/home/importRules"\nimport { c } from "../lib/homeImportRules";', []],
  ])("in %s: %j → upward imports %j", (path, source, expected) => {
    expect(upwardImports(path, source)).toStrictEqual(expected);
  });
});
