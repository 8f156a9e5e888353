// The typed command map against the real back end: every command exists there, takes input
// exactly when the map says so, reads every key the map sends with the type the map gives it,
// and needs no key the map leaves out. Runs the built program in serve mode.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { commandExamples, type CommandName } from "./commands";

const program = process.env.VANTORA_DESKTOP_BIN ?? resolve(dirname(fileURLToPath(import.meta.url)), "../../../build/debug/vantora-desktop");

let child: ChildProcess;
let origin = "";
let token = "";
let home = "";

async function call(command: string, body: unknown): Promise<{ status: number; code?: string; message?: string }> {
  const response = await fetch(`${origin}/ipc/${command}`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Vantora-Token": token },
    body: JSON.stringify(body),
  });
  const reply = (await response.json()) as { code?: string; message?: string } | null;
  return { status: response.status, code: reply?.code, message: reply?.message };
}

beforeAll(async () => {
  if (!existsSync(program)) throw new Error(`${program} is missing: build it first (scripts/build.sh)`);
  home = mkdtempSync(join(tmpdir(), "vantora-contract-"));
  child = spawn(program, ["--serve", "--port", "0"], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), ASAN_OPTIONS: "detect_leaks=0" },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const line = await new Promise<string>((done, failed) => {
    let text = "";
    child.stdout!.setEncoding("utf8");
    child.stdout!.on("data", (chunk: string) => {
      text += chunk;
      if (text.includes("\n")) done(text.split("\n")[0].trim());
    });
    child.once("exit", (code) => failed(new Error(`vantora-desktop ended early (${code})`)));
  });
  const url = new URL(line);
  origin = url.origin;
  token = url.searchParams.get("token") ?? "";
}, 60_000);

afterAll(async () => {
  // The program may still be writing in its home until it has exited.
  if (child && child.exitCode === null && child.signalCode === null) {
    const exited = new Promise((done) => child.once("exit", done));
    child.kill("SIGTERM");
    await exited;
  }
  if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}, 30_000);

const WRONG = { "not a value of any field": true };

describe("the command map and the back end's command table", () => {
  const names = Object.keys(commandExamples) as CommandName[];

  it.each(names)("%s exists and accepts the map's input", async (name) => {
    const example = commandExamples[name] as Record<string, unknown> | undefined;
    const reply = await call(name, example === undefined ? {} : { input: example });
    expect(reply.code, `${name}: ${reply.message}`).not.toBe("UNKNOWN_COMMAND");
    expect(reply.code, `${name}: ${reply.message}`).not.toBe("INVALID_ARGS");
    if (example === undefined) return;

    // Without `input` at all the back end must ask for it.
    expect((await call(name, {})).code).toBe("INVALID_ARGS");
    for (const key of Object.keys(example)) {
      // Each key is read, with the map's type: a wrong value is refused and named.
      const wrong = await call(name, { input: { ...example, [key]: WRONG } });
      expect(wrong.code, `${name}.${key}`).toBe("INVALID_ARGS");
      expect(wrong.message, `${name}.${key}`).toContain(`\`${key}`);
      // A key left out is either optional or refused by name.
      const { [key]: _left, ...rest } = example;
      const without = await call(name, { input: rest });
      if (without.code === "INVALID_ARGS") expect(without.message, `${name} without ${key}`).toContain(`\`${key}\``);
    }
  });
});
