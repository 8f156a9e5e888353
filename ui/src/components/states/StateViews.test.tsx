import { renderToStaticMarkup } from "react-dom/server";
import type { ReactElement } from "react";
import { describe, expect, it } from "vitest";

import { EmptyState, ErrorBanner, ErrorState, LoadingState } from "./StateViews";

/** Visible text of rendered markup, one entry per text node. */
function texts(element: ReactElement): string[] {
  return renderToStaticMarkup(element)
    .split(/<[^>]+>/)
    .map((t) => t.replaceAll("&#x27;", "'").replaceAll("&amp;", "&").trim())
    .filter((t) => t !== "");
}

const noop = () => {};

describe("state views", () => {
  it.each<[string, ReactElement, string[]]>([
    ["error state defaults", <ErrorState onRetry={noop} />, ["Something went wrong", "We couldn't load this content. Please try again.", "Try again"]],
    ["error state without retry has no button", <ErrorState title="Failed to load projects" description="x" />, ["Failed to load projects", "x"]],
    ["loading state defaults", <LoadingState />, ["Loading", "Please wait while we fetch your data…"]],
    ["loading state texts", <LoadingState title="Loading projects" description="Scanning your local project directory…" />, ["Loading projects", "Scanning your local project directory…"]],
    ["empty state with action", <EmptyState title="No projects yet" description="d" action={{ label: "Create Project", onClick: noop }} />, ["No projects yet", "d", "Create Project"]],
    ["empty state without action", <EmptyState title="No videos imported yet" description="d" />, ["No videos imported yet", "d"]],
    ["error banner", <ErrorBanner message="Validation failed." onDismiss={noop} />, ["Validation failed.", "Dismiss"]],
  ])("%s", (_name, element, expected) => {
    expect(texts(element)).toStrictEqual(expected);
  });
});
