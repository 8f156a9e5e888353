import { describe, expect, it } from "vitest";

import { joinPath } from "./folderPaths";

describe("joinPath", () => {
  it.each([
    ["/home/ana", "Videos", "/home/ana/Videos"],
    ["/", "home", "/home"],
    ["C:\\Users\\ana", "Videos", "C:\\Users\\ana\\Videos"],
    ["C:\\", "Users", "C:\\Users"],
    ["//server/share", "clips", "//server/share/clips"],
  ])("%s + %s → %s", (folder, name, joined) => {
    expect(joinPath(folder, name)).toBe(joined);
  });
});
