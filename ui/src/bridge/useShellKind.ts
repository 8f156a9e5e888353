import { useEffect, useState } from "react";

import { getShellKind } from "./client";

/** The shell showing the page ("window" or "browser"), or null until the back end has said. */
export function useShellKind(): "window" | "browser" | null {
  const [kind, setKind] = useState<"window" | "browser" | null>(null);
  useEffect(() => {
    let live = true;
    getShellKind().then(
      (k) => live && setKind(k),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return kind;
}
