import { LoaderCircle, UploadCloud } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { useBridgeEvent } from "../bridge/useBridgeEvent";
import { useShellKind } from "../bridge/useShellKind";
import {
  DROP_NEEDS_APP_WINDOW,
  DROP_ZONE_TITLE,
  dropZoneChips,
  dropZoneLimitText,
  isFileDrag,
  nextDragDepth,
  type CheckedPaths,
  type PickedVideo,
} from "../lib/dropZone";
import { MAX_IMPORT_FILE_BYTES } from "../lib/importLimits";
import { pickVideos } from "../lib/pickVideos";
import { checkPicked } from "../lib/videoSources";

export interface DropZoneProps {
  /** The files that passed the back end's check, in the order they were picked or dropped. */
  onFiles: (files: PickedVideo[]) => void;
  /** One call per refused file or failed picker, with the text to show above the zone. */
  onError: (message: string) => void;
  /** Inert while set: no highlight, no picker, drops are ignored. */
  disabled?: boolean;
  title?: string;
  maxFileSizeBytes?: number;
}

/**
 * Where videos come in: click (or Enter) opens the native picker; files dropped onto the desktop
 * window arrive as paths through "window-file-drop". In a browser the browser's own file chooser
 * and drops give files, which are uploaded. The zone lights up while files are dragged anywhere
 * over the window.
 */
export function DropZone({ onFiles, onError, disabled = false, title = DROP_ZONE_TITLE, maxFileSizeBytes = MAX_IMPORT_FILE_BYTES }: DropZoneProps) {
  const [dragging, setDragging] = useState(false);
  const [checking, setChecking] = useState(false);
  const inert = disabled || checking;
  const inertRef = useRef(inert);
  inertRef.current = inert;
  const onErrorRef = useRef(onError);
  onErrorRef.current = onError;
  const acceptRef = useRef<(files: File[]) => void>(() => {});

  const browserRef = useRef(false);
  browserRef.current = useShellKind() === "browser";

  function report({ files, errors }: CheckedPaths) {
    for (const message of errors) onError(message);
    if (files.length > 0) onFiles(files);
  }

  async function accept(sources: readonly string[] | readonly File[]) {
    if (sources.length === 0) return;
    setChecking(true);
    try {
      report(await checkPicked(sources, maxFileSizeBytes));
    } finally {
      setChecking(false);
    }
  }

  async function browse() {
    if (inertRef.current) return;
    report(await pickVideos({ maxFileSizeBytes, onChecking: setChecking }));
  }

  acceptRef.current = (files) => void accept(files);

  useBridgeEvent("window-file-drop", ({ paths }) => {
    setDragging(false);
    if (!inertRef.current) void accept(paths);
  });

  useEffect(() => {
    let depth = 0;
    const track = (signal: "enter" | "leave" | "drop") => (e: DragEvent) => {
      if (!isFileDrag(e.dataTransfer ? Array.from(e.dataTransfer.types) : null)) return;
      depth = nextDragDepth(depth, signal);
      setDragging(depth > 0 && !inertRef.current);
      if (signal !== "drop" || inertRef.current) return;
      // In a browser the dropped files themselves are uploaded. The desktop window takes file
      // drops before the page sees them, so a drop reaching its page carries nothing usable.
      const files = Array.from(e.dataTransfer?.files ?? []);
      if (browserRef.current && files.length > 0) acceptRef.current(files);
      else onErrorRef.current(DROP_NEEDS_APP_WINDOW);
    };
    const enter = track("enter");
    const leave = track("leave");
    const drop = track("drop");
    window.addEventListener("dragenter", enter);
    window.addEventListener("dragleave", leave);
    window.addEventListener("drop", drop);
    return () => {
      window.removeEventListener("dragenter", enter);
      window.removeEventListener("dragleave", leave);
      window.removeEventListener("drop", drop);
    };
  }, []);

  const classes = ["drop-zone", dragging ? "drop-zone-active" : "", inert ? "drop-zone-disabled" : ""].filter(Boolean).join(" ");
  return (
    <button type="button" className={classes} onClick={() => void browse()} disabled={inert} aria-busy={checking}>
      <span className="drop-zone-icon" aria-hidden="true">
        {checking ? <LoaderCircle size={26} className="spin" /> : <UploadCloud size={26} />}
      </span>
      <span className="drop-zone-title">{title}</span>
      <span className="drop-zone-hint">{dropZoneLimitText(maxFileSizeBytes)}</span>
      <span className="drop-zone-chips">
        {dropZoneChips().map((chip) => (
          <span key={chip} className="chip">
            {chip}
          </span>
        ))}
      </span>
    </button>
  );
}
