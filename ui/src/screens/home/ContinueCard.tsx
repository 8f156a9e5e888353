import { ArrowRight, History } from "lucide-react";

import type { ProjectSummary } from "../../bridge/types";
import { formatRelativeTime } from "../../lib/format";

/** The video count of the Continue card ("s" added unless n is 1) and a project tile alike. */
export function videoCountText(n: number): string {
  return `${n} video${n === 1 ? "" : "s"}`;
}

export interface ContinueCardProps {
  project: ProjectSummary;
  busy: boolean;
  onContinue: () => void;
}

/** The most recently opened project, one click from the Studio. */
export function ContinueCard({ project, busy, onContinue }: ContinueCardProps) {
  return (
    <section className="home-continue" aria-label="Continue Last Project">
      <div className="home-continue-icon" aria-hidden="true">
        <History size={22} />
      </div>
      <div className="home-continue-text">
        <div className="home-eyebrow">Continue Last Project</div>
        <div className="home-continue-name">{project.name}</div>
        <div className="home-muted">
          Last opened {formatRelativeTime(project.lastOpenedAt)} · {videoCountText(project.statistics.videoCount)}
        </div>
      </div>
      <button type="button" className="button button-primary" onClick={onContinue} disabled={busy}>
        Continue
        <ArrowRight size={16} aria-hidden="true" />
      </button>
    </section>
  );
}
