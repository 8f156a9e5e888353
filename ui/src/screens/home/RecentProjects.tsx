import { Film, HardDrive, Star } from "lucide-react";
import { Link } from "react-router";

import { assetUrl } from "../../bridge/client";
import type { ProjectSummary } from "../../bridge/types";
import { formatBytes, formatRelativeTime } from "../../lib/format";
import { posterPath } from "../../lib/posters";
import { videoCountText } from "./ContinueCard";

/** How many recent projects Home shows. */
export const RECENT_TILE_LIMIT = 6;

export interface RecentProjectsProps {
  projects: readonly ProjectSummary[];
  busy: boolean;
  onOpen: (project: ProjectSummary) => void;
}

function ProjectTile({ project, busy, onOpen }: { project: ProjectSummary; busy: boolean; onOpen: () => void }) {
  const poster = posterPath(project);
  return (
    <button type="button" className="project-tile" onClick={onOpen} disabled={busy} data-project-id={project.id}>
      <span className="project-tile-poster">
        {poster ? <img src={assetUrl(poster)} alt="" loading="lazy" /> : <Film size={28} aria-hidden="true" />}
        {project.favorite && (
          <span className="project-tile-star" aria-label="Favorite">
            <Star size={13} aria-hidden="true" />
          </span>
        )}
        <span className="project-tile-open">Open</span>
      </span>
      <span className="project-tile-body">
        <span className="project-tile-name" title={project.name}>
          {project.name}
        </span>
        <span className="project-tile-meta">
          <span>{videoCountText(project.statistics.videoCount)}</span>
          <span className="project-tile-size">
            <HardDrive size={12} aria-hidden="true" />
            {formatBytes(project.statistics.totalSizeBytes)}
          </span>
        </span>
        <span className="project-tile-time">{formatRelativeTime(project.lastOpenedAt)}</span>
      </span>
    </button>
  );
}

/** Up to six recently opened projects as picture tiles, with a link to all of them. */
export function RecentProjects({ projects, busy, onOpen }: RecentProjectsProps) {
  return (
    <section className="home-recent" aria-label="Recent Projects">
      <div className="home-section-header">
        <div>
          <h2 className="home-section-title">Recent Projects</h2>
          <p className="home-muted">Pick up where you left off</p>
        </div>
        <Link to="/projects" className="button button-ghost button-small">
          View all
        </Link>
      </div>
      <div className="project-tiles">
        {projects.slice(0, RECENT_TILE_LIMIT).map((project) => (
          <ProjectTile key={project.id} project={project} busy={busy} onOpen={() => onOpen(project)} />
        ))}
      </div>
    </section>
  );
}
