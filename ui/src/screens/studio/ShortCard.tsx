import { Download, LoaderCircle } from "lucide-react";
import { useRef } from "react";

import type { GeneratedShort } from "../../bridge/shortsTypes";
import { scoreBadge, scoreTier, shortSpanText } from "../../lib/shorts";
import type { DownloadState } from "../../stores/studioEditing";

export interface ShortCardProps {
  short: GeneratedShort;
  /** The rendered short's URL (with its version counter). */
  mediaUrl: string;
  selected: boolean;
  burning: boolean;
  download: DownloadState;
  onSelect: () => void;
  onDownload: () => void;
}

/** One finished short: its rendered frame (plays on hover), score, span, text and "Download". */
export function ShortCard({ short, mediaUrl, selected, burning, download, onSelect, onDownload }: ShortCardProps) {
  const videoRef = useRef<HTMLVideoElement>(null);
  const busy = download.kind === "busy";
  return (
    <li className={selected ? "short-card short-card-selected" : "short-card"} data-short-id={short.id} data-clip-index={short.clipIndex}>
      <button
        type="button"
        className="short-card-main"
        aria-pressed={selected}
        aria-label={`Short #${short.clipIndex + 1}`}
        onClick={onSelect}
        onMouseEnter={() => void videoRef.current?.play().catch(() => {})}
        onMouseLeave={() => videoRef.current?.pause()}
      >
        <span className="short-card-thumb">
          <video ref={videoRef} src={`${mediaUrl}#t=0.5`} muted loop playsInline preload="metadata" tabIndex={-1} aria-hidden="true" />
        </span>
        <span className="short-card-info">
          <span className="short-card-head">
            <span className="short-card-index">#{short.clipIndex + 1}</span>
            <span className={`score-badge score-${scoreTier(short.hotScore)}`}>{scoreBadge(short.hotScore)}</span>
          </span>
          <span className="short-card-span">{shortSpanText(short)}</span>
          {short.overlayText && <em className="short-card-text">{short.overlayText}</em>}
        </span>
      </button>
      <div className="short-card-actions">
        <button type="button" className="button button-small short-card-download" onClick={onDownload} disabled={busy}>
          {burning ? <LoaderCircle size={14} className="spin" aria-hidden="true" /> : <Download size={14} aria-hidden="true" />}
          {burning ? "Updating captions…" : "Download"}
        </button>
        {download.kind === "saved" && (
          <span className="short-card-note" title={download.path}>
            Saved
          </span>
        )}
        {download.kind === "failed" && (
          <span className="short-card-note short-card-note-error" role="alert">
            {download.message}
          </span>
        )}
      </div>
    </li>
  );
}
