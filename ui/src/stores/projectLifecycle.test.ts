import { describe, expect, it, vi } from "vitest";

import { createProjectLifecycle } from "./projectLifecycle";

describe("project lifecycle", () => {
  it("tells every subscriber which project was deleted, until it unsubscribes", () => {
    const lifecycle = createProjectLifecycle();
    const seen: string[] = [];
    const stopA = lifecycle.subscribeProjectDeleted((id) => seen.push(`a:${id}`));
    lifecycle.subscribeProjectDeleted((id) => seen.push(`b:${id}`));
    lifecycle.onProjectDeleted("p1");
    stopA();
    stopA();
    lifecycle.onProjectDeleted("p2");
    expect(seen).toStrictEqual(["a:p1", "b:p1", "b:p2"]);
  });

  it("keeps calling the others when one listener throws", () => {
    const lifecycle = createProjectLifecycle();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const after = vi.fn();
    lifecycle.subscribeProjectDeleted(() => {
      throw new Error("boom");
    });
    lifecycle.subscribeProjectDeleted(after);
    lifecycle.onProjectDeleted("p1");
    expect(after).toHaveBeenCalledWith("p1");
    expect(error).toHaveBeenCalledTimes(1);
    error.mockRestore();
  });

  it("a listener that unsubscribes while being told does not skip the next one", () => {
    const lifecycle = createProjectLifecycle();
    const seen: string[] = [];
    const stop = lifecycle.subscribeProjectDeleted(() => {
      seen.push("first");
      stop();
    });
    lifecycle.subscribeProjectDeleted(() => seen.push("second"));
    lifecycle.onProjectDeleted("p");
    lifecycle.onProjectDeleted("p");
    expect(seen).toStrictEqual(["first", "second", "second"]);
  });
});
