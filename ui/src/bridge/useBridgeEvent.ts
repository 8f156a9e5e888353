import { useEffect, useLayoutEffect, useRef } from "react";

import { listen } from "./client";
import type { EventName, EventPayload } from "./events";

/**
 * Listens to `event` while the calling component is mounted. The newest `handler` is always
 * used, so it need not be memoised. A subscription that resolves after unmounting is ended at once.
 */
export function useBridgeEvent<E extends EventName>(event: E, handler: (payload: EventPayload<E>) => void): void {
  const latest = useRef(handler);
  useLayoutEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    let active = true;
    let unlisten: (() => void) | undefined;
    listen(event, (payload) => {
      if (active) latest.current(payload);
    }).then(
      (stop) => {
        if (active) unlisten = stop;
        else stop();
      },
      (error: unknown) => console.error(`[Vantora] could not listen to ${event}`, error),
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, [event]);
}
