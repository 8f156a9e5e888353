// Test media made with the real FFmpeg.
import { execFileSync } from "node:child_process";

/** `seconds` of H.264/AAC: moving colour bars (`size` at `rate` frames a second) and a 440 Hz tone. */
export function makeClip(path, seconds, { size = "640x360", rate = 25 } = {}) {
  execFileSync("ffmpeg", [
    "-hide_banner", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", `testsrc2=size=${size}:rate=${rate}:duration=${seconds}`,
    "-f", "lavfi", "-i", `sine=frequency=440:sample_rate=44100:duration=${seconds}`,
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path,
  ]);
}
