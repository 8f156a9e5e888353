import { describe, expect, it, vi } from "vitest";

import { createCancelRequests } from "./cancelRequests";

/** A stop request whose answer the test gives when it likes. */
function deferredAsk() {
  const answers: ((stopped: boolean) => void)[] = [];
  const ask = vi.fn(
    (_jobId: string) =>
      new Promise<boolean>((resolve) => {
        answers.push(resolve);
      }),
  );
  return { ask, answer: (stopped: boolean) => answers.shift()?.(stopped) };
}

describe("cancel requests", () => {
  it("one click sends one request, however many progress events arrive while it is out", async () => {
    const { ask, answer } = deferredAsk();
    const cancels = createCancelRequests(ask);
    const done = cancels.request("job");
    for (let i = 0; i < 37; i++) cancels.onActivity("job");
    expect(ask).toHaveBeenCalledTimes(1);
    answer(true);
    await expect(done).resolves.toBe(true);
    for (let i = 0; i < 5; i++) cancels.onActivity("job");
    expect(ask).toHaveBeenCalledTimes(1);
    expect(cancels.isWanted("job")).toBe(false);
  });

  it("a second click while the first is out sends nothing more", async () => {
    const { ask, answer } = deferredAsk();
    const cancels = createCancelRequests(ask);
    const first = cancels.request("job");
    await expect(cancels.request("job")).resolves.toBeNull();
    answer(true);
    await first;
    expect(ask).toHaveBeenCalledTimes(1);
  });

  it("a job not registered yet is asked again at its next sign of life, once", async () => {
    const { ask, answer } = deferredAsk();
    const stopped = vi.fn();
    const cancels = createCancelRequests(ask, stopped);
    const first = cancels.request("job");
    answer(false);
    await expect(first).resolves.toBe(false);
    expect(cancels.isWanted("job")).toBe(true);
    cancels.onActivity("job");
    cancels.onActivity("job");
    expect(ask).toHaveBeenCalledTimes(2);
    expect(stopped).not.toHaveBeenCalled();
    answer(true);
    await vi.waitFor(() => expect(cancels.isWanted("job")).toBe(false));
    expect(stopped.mock.calls).toStrictEqual([["job"]]);
    cancels.onActivity("job");
    expect(ask).toHaveBeenCalledTimes(2);
  });

  it("a failed request counts as not stopped; other jobs and forgotten ones are never asked", async () => {
    const ask = vi.fn(async (jobId: string) => {
      if (jobId === "broken") throw new Error("bridge gone");
      return true;
    });
    const cancels = createCancelRequests(ask);
    await expect(cancels.request("broken")).resolves.toBe(false);
    cancels.onActivity("other");
    cancels.forget("broken");
    cancels.onActivity("broken");
    expect(ask.mock.calls.map((c) => c[0])).toStrictEqual(["broken"]);
  });
});
