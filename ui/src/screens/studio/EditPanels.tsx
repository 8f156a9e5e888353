import { Check, LoaderCircle, Move, Pencil, Subtitles } from "lucide-react";
import { useEffect, useRef } from "react";

import type { CaptionLine, GeneratedShort } from "../../bridge/shortsTypes";
import { formatClock } from "../../lib/shorts";
import type { EditStatus } from "../../stores/studioEditing";

function StatusLine({ status }: { status: EditStatus }) {
  if (status.kind === "done") {
    return (
      <p className="edit-status edit-status-done" role="status">
        <Check size={14} aria-hidden="true" />
        {status.text}
      </p>
    );
  }
  if (status.kind === "failed") {
    return (
      <p className="edit-status edit-status-failed" role="alert">
        {status.text}
      </p>
    );
  }
  return null;
}

export interface PositionPanelProps {
  moved: boolean;
  saving: boolean;
  /** The saved / ready / failure text of the last apply. */
  status: EditStatus;
  onApply: () => void;
}

export function PositionPanel({ moved, saving, status, onApply }: PositionPanelProps) {
  const apply = useRef<HTMLButtonElement>(null);
  // The button shows up under the phone once the caption was dropped: bring it into sight.
  useEffect(() => {
    if (moved) apply.current?.scrollIntoView({ block: "nearest", behavior: "smooth" });
  }, [moved]);
  return (
    <section className="edit-panel" aria-label="Caption position">
      <h3 className="edit-title">
        <Move size={15} aria-hidden="true" />
        Caption position
      </h3>
      <p className="edit-note">
        Play the short, then click and hold the words on the phone and drag them. Every caption will use that spot. Press apply to save it.
      </p>
      {(moved || saving) && (
        <button ref={apply} type="button" className="button button-primary button-small" onClick={onApply} disabled={saving}>
          {saving && <LoaderCircle size={14} className="spin" aria-hidden="true" />}
          {saving ? "Saving…" : "Apply caption position"}
        </button>
      )}
      <StatusLine status={status} />
    </section>
  );
}

export interface TextPanelProps {
  short: GeneratedShort;
  value: string;
  onChange: (text: string) => void;
  status: EditStatus;
  onApply: () => void;
}

export function TextPanel({ short, value, onChange, status, onApply }: TextPanelProps) {
  const running = status.kind === "running";
  return (
    <section className="edit-panel" aria-label="Your text">
      <h3 className="edit-title">
        <Pencil size={15} aria-hidden="true" />
        {`Your text — short #${short.clipIndex + 1}`}
      </h3>
      <input
        className="text-input"
        type="text"
        value={value}
        placeholder='e.g. "Follow Me", title, or hook…'
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !running) onApply();
        }}
        aria-label="Text on top of the short"
      />
      <p className="edit-note">Optional custom text at the top of the frame. Speech subtitles use the caption templates below.</p>
      <button type="button" className="button button-small" onClick={onApply} disabled={running}>
        {running && <LoaderCircle size={14} className="spin" aria-hidden="true" />}
        {running ? "Applying…" : "Apply text to video"}
      </button>
      <StatusLine status={status} />
    </section>
  );
}

export interface CaptionsPanelProps {
  short: GeneratedShort;
  lines: CaptionLine[];
  onLineChange: (index: number, text: string) => void;
  /** Jumps the preview to a line. */
  onLineFocus: (line: CaptionLine) => void;
  status: EditStatus;
  onApply: () => void;
}

export function CaptionsPanel({ short, lines, onLineChange, onLineFocus, status, onApply }: CaptionsPanelProps) {
  const running = status.kind === "running";
  return (
    <section className="edit-panel" aria-label="Speech captions">
      <h3 className="edit-title">
        <Subtitles size={15} aria-hidden="true" />
        {`Speech captions — short #${short.clipIndex + 1}`}
      </h3>
      <p className="edit-note">Fix spellings or wording, then apply. The short is re-rendered with your edits.</p>
      <ol className="caption-rows">
        {lines.map((line, i) => (
          <li key={i} className="caption-row">
            <span className="caption-row-time mono">
              {formatClock(line.startSec)}–{formatClock(line.endSec)}
            </span>
            <input
              className="text-input caption-row-input"
              type="text"
              value={line.text}
              onChange={(e) => onLineChange(i, e.target.value)}
              onFocus={() => onLineFocus(line)}
              aria-label={`Caption ${i + 1}, ${formatClock(line.startSec)} to ${formatClock(line.endSec)}`}
            />
          </li>
        ))}
      </ol>
      <button type="button" className="button button-small" onClick={onApply} disabled={running}>
        {running && <LoaderCircle size={14} className="spin" aria-hidden="true" />}
        {running ? "Re-rendering short…" : "Apply captions to video"}
      </button>
      <StatusLine status={status} />
    </section>
  );
}
