// Starts the built vantora-desktop for a test and reads the one URL line it prints.
import { spawn } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

/** The program under test: $VANTORA_DESKTOP_BIN, else the debug build. */
export const desktopBin = process.env.VANTORA_DESKTOP_BIN ?? join(repo, "build/debug/vantora-desktop");

export const resultsDir = join(repo, "e2e/test-results");

/** The stand-in yt-dlp: $VANTORA_FAKE_YTDLP, else the one the debug build makes. */
export const fakeYtDlp = process.env.VANTORA_FAKE_YTDLP ?? join(repo, "build/debug/tests/fakes/ytdlp/yt-dlp");

/**
 * A copy of `bin` in `dir` with the stand-in yt-dlp as its bundled `binaries/yt-dlp`, which the
 * program looks for first, so nothing is put next to the build. The stand-in reads what to do from
 * `binaries/yt-dlp.scenario.json` beside it. Returns the copy's path.
 */
export function programWithFakeYtDlp(dir, bin = desktopBin) {
  if (!existsSync(fakeYtDlp)) throw new Error(`${fakeYtDlp} is missing: build the yt_dlp_fake target`);
  mkdirSync(join(dir, "binaries"), { recursive: true });
  const program = join(dir, "vantora-desktop");
  copyFileSync(bin, program);
  chmodSync(program, 0o755);
  copyFileSync(fakeYtDlp, join(dir, "binaries", "yt-dlp"));
  chmodSync(join(dir, "binaries", "yt-dlp"), 0o755);
  return program;
}

export function tempDir(prefix) {
  return mkdtempSync(join(tmpdir(), `vantora-e2e-${prefix}-`));
}

/** Resolves with the first line `stream` prints; rejects when the process ends first. */
function firstLine(child, stderr) {
  return new Promise((resolveLine, reject) => {
    let buffered = "";
    const onData = (chunk) => {
      buffered += chunk;
      const end = buffered.indexOf("\n");
      if (end >= 0) {
        child.stdout.off("data", onData);
        resolveLine(buffered.slice(0, end).trim());
      }
    };
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", onData);
    child.once("exit", (code, signal) =>
      reject(new Error(`vantora-desktop ended before printing its URL (code ${code}, signal ${signal}):\n${stderr()}`)),
    );
    child.once("error", reject);
  });
}

/**
 * Starts vantora-desktop with `args` in a fresh HOME (so nothing touches the user's Documents)
 * and waits for its URL line. `env` adds or, with undefined values, removes variables; `bin`
 * replaces the program.
 */
export async function startDesktop({ args = ["--serve", "--port", "0"], env = {}, bin = desktopBin } = {}) {
  if (!existsSync(bin)) {
    throw new Error(`${bin} does not exist: build it first (./scripts/build.sh) or set VANTORA_DESKTOP_BIN`);
  }
  const home = tempDir("home");
  // A model already in the user's data folder keeps the start-up from downloading one.
  const models = join(home, ".local/share/Vantora/models");
  mkdirSync(models, { recursive: true });
  writeFileSync(join(models, "ggml-small-q5_1.bin"), "ggml");
  const childEnv = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    // The toolkit and browser engine keep memory for the whole run; only the app's own leaks matter here.
    ASAN_OPTIONS: "detect_leaks=0",
  };
  for (const [key, value] of Object.entries(env)) {
    if (value === undefined) delete childEnv[key];
    else childEnv[key] = value;
  }
  const child = spawn(bin, args, { env: childEnv, stdio: ["ignore", "pipe", "pipe"] });
  let stderrText = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => (stderrText += chunk));
  const exited = new Promise((resolveExit) => child.once("exit", (code, signal) => resolveExit({ code, signal })));

  const url = await firstLine(child, () => stderrText);
  const parsed = new URL(url);
  return {
    url,
    origin: parsed.origin,
    token: parsed.searchParams.get("token"),
    child,
    exited,
    home,
    stderr: () => stderrText,
    /** Calls a command the way any holder of the token may. */
    async call(command, args) {
      const response = await fetch(`${parsed.origin}/ipc/${command}`, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Vantora-Token": parsed.searchParams.get("token") },
        body: JSON.stringify(args === undefined ? {} : args),
      });
      return { status: response.status, body: await response.json() };
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      const result = await exited;
      // The browser engine's helper processes may still be writing their caches for a moment.
      rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      return result;
    },
  };
}
