import { CircleAlert, LoaderCircle } from "lucide-react";
import { useEffect, useRef } from "react";

import { useModalFocus } from "../../components/useModalFocus";
import { copyProgressText, isOverlayVisible, overlayPhaseLabel, type HomeImportPhase } from "../../lib/homeImportRules";
import type { HomeCopy } from "../../stores/homeImport";

export interface ImportOverlayProps {
  phase: HomeImportPhase;
  fileName: string;
  progressPercent: number;
  message: string;
  error: string | null;
  /** The copy under way, when there is one: its bytes, and Cancel. */
  copy?: HomeCopy | null;
  onCancel?: () => void;
  onDismiss: () => void;
}

/**
 * Covers the whole window while a Home import runs, so nothing else starts meanwhile. It is a
 * modal: focus moves into it, Tab stays in it, and a failure puts focus on "Dismiss".
 */
export function ImportOverlay(props: ImportOverlayProps) {
  if (!isOverlayVisible(props.phase)) return null;
  return <OverlayCard {...props} />;
}

function OverlayCard({ phase, fileName, progressPercent, message, error, copy, onCancel, onDismiss }: ImportOverlayProps) {
  const card = useRef<HTMLDivElement>(null);
  const dismiss = useRef<HTMLButtonElement>(null);
  const failed = phase === "error";
  const percent = Math.max(0, Math.min(100, progressPercent));
  useModalFocus(card, () => dismiss.current);
  useEffect(() => {
    if (failed) dismiss.current?.focus();
  }, [failed]);

  return (
    <div className="import-overlay" data-phase={phase}>
      <div
        ref={card}
        className="import-overlay-card"
        role="dialog"
        aria-modal="true"
        aria-labelledby="import-overlay-label"
        aria-busy={!failed}
        tabIndex={-1}
      >
        <div className={failed ? "import-overlay-icon import-overlay-icon-error" : "import-overlay-icon"} aria-hidden="true">
          {failed ? <CircleAlert size={28} /> : <LoaderCircle size={28} className="spin" />}
        </div>
        <div id="import-overlay-label" className="import-overlay-phase">
          {overlayPhaseLabel(phase)}
        </div>
        <div className="import-overlay-file" title={fileName}>
          {fileName || "Importing"}
        </div>
        {!failed && (
          <div className="import-overlay-progress">
            <div
              className="progress"
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={Math.round(percent)}
              aria-valuetext={message}
            >
              <div className="progress-fill" style={{ width: `${percent}%` }} />
            </div>
            <div className="import-overlay-message">
              <span>{message}</span>
              <span>{Math.round(percent)}%</span>
            </div>
            {copy && copy.totalBytes > 0 && <div className="import-overlay-bytes">{copyProgressText(copy)}</div>}
          </div>
        )}
        {error && (
          <p className="import-overlay-error" role="alert">
            {error}
          </p>
        )}
        {!failed && copy && onCancel && (
          <button type="button" className="button" onClick={onCancel} disabled={copy.cancelRequested}>
            {copy.cancelRequested ? "Cancelling…" : "Cancel"}
          </button>
        )}
        {failed && (
          <button ref={dismiss} type="button" className="button" onClick={onDismiss}>
            Dismiss
          </button>
        )}
      </div>
    </div>
  );
}
