import { describe, expect, it } from "vitest";

import { posterPath, type PosterSource } from "./posters";

const none = { thumbnailPath: null, thumbnailPaths: [] };
const frames = (...paths: string[]) => ({ thumbnailPath: paths[0] ?? null, thumbnailPaths: paths });

describe("posterPath", () => {
  it.each<[string, PosterSource, string | null]>([
    ["a listed project's own poster", { path: "/w/Trip", posterPath: "/w/Trip/Thumbnails/v2_0.jpg" }, "/w/Trip/Thumbnails/v2_0.jpg"],
    ["a listed project without one", { path: "/w/Trip", posterPath: null }, null],
    ["the listing's poster before the videos'", { path: "/w/Trip", posterPath: "/x.jpg", videos: [frames("Thumbnails/v1_0.jpg")] }, "/x.jpg"],
    ["a video's poster frame", { path: "/w/P", videos: [frames("Thumbnails/v1_0.jpg", "Thumbnails/v1_10000.jpg")] }, "/w/P/Thumbnails/v1_0.jpg"],
    ["a video with thumbnails but no poster frame named", { path: "/w/P", videos: [{ thumbnailPath: null, thumbnailPaths: ["Thumbnails/v1_5000.jpg"] }] }, "/w/P/Thumbnails/v1_5000.jpg"],
    ["an unprocessed video", { path: "/w/P", videos: [none] }, null],
    ["the first video that has one", { path: "/w/P", videos: [none, frames("Thumbnails/v2_0.jpg"), frames("Thumbnails/v3_0.jpg")] }, "/w/P/Thumbnails/v2_0.jpg"],
    ["a project without videos", { path: "/w/P", videos: [] }, null],
    ["a Windows folder", { path: "C:\\Vantora\\Trip", videos: [frames("Thumbnails/v1_0.jpg")] }, "C:\\Vantora\\Trip\\Thumbnails\\v1_0.jpg"],
  ])("%s", (_name, source, expected) => {
    expect(posterPath(source)).toBe(expected);
  });
});
