import { useEffect, type RefObject } from "react";

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), textarea:not([disabled]), select:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

/** The elements Tab reaches inside `root`, in document order. */
export function focusableIn(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE));
}

/**
 * Keeps keyboard focus in a modal while it is shown: on mount focus moves to what `initial`
 * picks inside `panel` (else the panel itself, which needs tabIndex -1), Tab and Shift+Tab cycle
 * through the panel's controls only, and on unmount focus goes back where it was.
 */
export function useModalFocus(panel: RefObject<HTMLElement | null>, initial?: (panel: HTMLElement) => HTMLElement | null | undefined): void {
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const node = panel.current;
    if (node) (initial?.(node) ?? node).focus();

    const onKey = (e: KeyboardEvent) => {
      const root = panel.current;
      if (e.key !== "Tab" || !root) return;
      const items = focusableIn(root);
      const first = items[0];
      const last = items[items.length - 1];
      const inside = root.contains(document.activeElement);
      if (!first || !last) {
        e.preventDefault();
        root.focus();
      } else if (e.shiftKey && (document.activeElement === first || !inside)) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && (document.activeElement === last || !inside)) {
        e.preventDefault();
        first.focus();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      before?.focus?.();
    };
    // Set up once per showing; `initial` is read at that moment.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [panel]);
}
