import { CircleAlert, LoaderCircle } from "lucide-react";

import { isOverlayVisible, overlayPhaseLabel, type HomeImportPhase } from "./importRules";

export interface ImportOverlayProps {
  phase: HomeImportPhase;
  fileName: string;
  progressPercent: number;
  message: string;
  error: string | null;
  onDismiss: () => void;
}

/** Covers the whole window while a Home import runs, so nothing else starts meanwhile. */
export function ImportOverlay({ phase, fileName, progressPercent, message, error, onDismiss }: ImportOverlayProps) {
  if (!isOverlayVisible(phase)) return null;
  const failed = phase === "error";
  const percent = Math.max(0, Math.min(100, progressPercent));
  return (
    <div className="import-overlay" data-phase={phase}>
      <div className="import-overlay-card" role="dialog" aria-modal="true" aria-labelledby="import-overlay-label" aria-busy={!failed}>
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
          </div>
        )}
        {error && (
          <p className="import-overlay-error" role="alert">
            {error}
          </p>
        )}
        {failed && (
          <button type="button" className="button" onClick={onDismiss}>
            Dismiss
          </button>
        )}
      </div>
    </div>
  );
}
