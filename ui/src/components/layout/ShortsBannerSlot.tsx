import "./shortsBanner.css";

import { AlertCircle, CheckCircle2, LoaderCircle, X } from "lucide-react";
import { useEffect } from "react";
import { Link } from "react-router";

import { friendlyShortsMessage } from "../../lib/friendlyErrors";
import { studioRoute } from "../../navigation";
import { othersRunning, shortsJobStore, useShortsJob, type ShortsJob } from "../../stores/shortsJob";

const TITLES: Record<Exclude<ShortsJob["phase"], "idle">, string> = {
  generating: "Making shorts in background…",
  complete: "Shorts ready",
  error: "Shorts generation failed",
};

/** "1 more video is making shorts", "2 more videos are making shorts". */
export function alsoRunningText(count: number): string {
  return count === 1 ? "1 more video is making shorts" : `${count} more videos are making shorts`;
}

/**
 * The background shorts banner under the header of every screen; hidden while no job is
 * tracked. Being part of the frame, it also starts the shorts event listeners for the page.
 */
export function ShortsBannerSlot() {
  useEffect(() => {
    void shortsJobStore.getState().ensureListeners();
  }, []);
  const job = useShortsJob((s) => s.job);
  const more = useShortsJob(othersRunning);
  const reset = useShortsJob((s) => s.reset);
  if (job.phase === "idle") return null;

  const generating = job.phase === "generating";
  // A failure reads as a sentence, never as the tools' own output.
  const message = job.phase === "error" ? friendlyShortsMessage({ message: job.error ?? job.message }) : job.message;
  const percent = Math.max(0, Math.min(100, job.progressPercent));
  const Icon = generating ? LoaderCircle : job.phase === "error" ? AlertCircle : CheckCircle2;
  return (
    <section className={`shorts-banner shorts-banner-${job.phase}`} aria-label="Shorts generation" aria-live="polite">
      <Icon size={20} className={generating ? "shorts-banner-icon spin" : "shorts-banner-icon"} aria-hidden="true" />
      <div className="shorts-banner-body">
        <div className="shorts-banner-title-row">
          <span className="shorts-banner-title">{TITLES[job.phase]}</span>
          {more > 0 && (
            <span className="badge shorts-banner-more" title={alsoRunningText(more)}>
              {`+${more} more`}
            </span>
          )}
        </div>
        {message && (
          <div className="shorts-banner-message" title={message}>
            {message}
          </div>
        )}
        {generating && (
          <div
            className="progress-track shorts-banner-progress"
            role="progressbar"
            aria-label="Shorts progress"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(percent)}
          >
            <div className="progress-fill" style={{ width: `${percent}%` }} />
          </div>
        )}
      </div>
      <Link className="button button-small" to={studioRoute(job.projectId, job.videoId)}>
        View in Studio
      </Link>
      {!generating && (
        <button type="button" className="button button-ghost button-small" onClick={reset}>
          <X size={14} aria-hidden="true" />
          Dismiss
        </button>
      )}
    </section>
  );
}
