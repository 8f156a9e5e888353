import { Film, FolderInput, Pencil, Settings, Star, Trash2 } from "lucide-react";
import type { MouseEvent } from "react";
import { Link } from "react-router";

import { assetUrl } from "../bridge/client";
import type { ProjectSummary } from "../bridge/types";
import { formatBytes, formatRelativeTime } from "../lib/format";
import { posterPath } from "../lib/posters";
import { countLabel } from "../lib/projectFilter";
import { projectImportRoute } from "../navigation";

/** "Opened 5m ago", "Opened just now". */
export function inSentence(relativeTime: string): string {
  return relativeTime === "Just now" ? "just now" : relativeTime;
}

export interface ProjectCardProps {
  project: ProjectSummary;
  isActive: boolean;
  onOpen: (project: ProjectSummary) => void;
  onToggleFavorite: (project: ProjectSummary) => void;
  onRename: (project: ProjectSummary) => void;
  onSettings: (project: ProjectSummary) => void;
  onDelete: (project: ProjectSummary) => void;
}

/**
 * One project: poster, name, path, figures, and its actions, each named with the project for
 * screen readers ("Rename Holiday"). Clicking the card opens it. The poster comes with the listing.
 */
export function ProjectCard({ project, isActive, onOpen, onToggleFavorite, onRename, onSettings, onDelete }: ProjectCardProps) {
  const poster = posterPath(project);
  const name = project.name;
  const stats = project.statistics;
  const act = (action: (p: ProjectSummary) => void) => (e: MouseEvent) => {
    e.stopPropagation();
    action(project);
  };

  return (
    <article className={isActive ? "project-card project-card-active" : "project-card"} onClick={() => onOpen(project)} data-project-id={project.id}>
      <div className="project-poster">
        {poster ? <img src={assetUrl(poster)} alt="" loading="lazy" /> : <Film size={30} aria-hidden="true" className="project-poster-icon" />}
        <div className="project-actions">
          <button
            type="button"
            className={project.favorite ? "icon-button icon-button-favorite" : "icon-button"}
            aria-label={`Favorite ${name}`}
            aria-pressed={project.favorite}
            title={project.favorite ? "Remove from favorites" : "Add to favorites"}
            onClick={act(onToggleFavorite)}
          >
            <Star size={15} aria-hidden="true" fill={project.favorite ? "currentColor" : "none"} />
          </button>
          <button type="button" className="icon-button" aria-label={`Rename ${name}`} title="Rename" onClick={act(onRename)}>
            <Pencil size={15} aria-hidden="true" />
          </button>
          <button type="button" className="icon-button" aria-label={`Settings for ${name}`} title="Settings" onClick={act(onSettings)}>
            <Settings size={15} aria-hidden="true" />
          </button>
          <button type="button" className="icon-button icon-button-danger" aria-label={`Delete ${name}`} title="Delete" onClick={act(onDelete)}>
            <Trash2 size={15} aria-hidden="true" />
          </button>
        </div>
      </div>
      <div className="project-card-body">
        <div className="project-card-title-row">
          <button type="button" className="project-card-title" onClick={act(onOpen)} title={project.name}>
            {project.name}
          </button>
          {project.favorite && <Star size={15} className="project-favorite-star" fill="currentColor" aria-label="Favorite project" role="img" />}
          {isActive && <span className="badge badge-accent">Open</span>}
        </div>
        {/* Cut at the start, so the project's own folder name stays visible. */}
        <div className="project-card-path" title={project.path}>
          <bdi dir="ltr">{project.path}</bdi>
        </div>
        <div className="project-card-facts">
          <span>{countLabel(stats.videoCount, "video")}</span>
          <span>{formatBytes(stats.totalSizeBytes)}</span>
          <span>{countLabel(stats.exportCount, "export")}</span>
        </div>
        <div className="project-card-footer">
          <span className="project-card-opened">Opened {inSentence(formatRelativeTime(project.lastOpenedAt))}</span>
          <Link
            to={projectImportRoute(project.id)}
            className="project-import-link"
            aria-label={`Import into ${name}`}
            onClick={(e) => e.stopPropagation()}
          >
            <FolderInput size={14} aria-hidden="true" />
            Import
          </Link>
        </div>
      </div>
    </article>
  );
}

/** The shape of a card while the list loads. */
export function ProjectCardPlaceholder() {
  return (
    <div className="project-card project-card-placeholder" aria-hidden="true">
      <div className="project-poster skeleton" />
      <div className="project-card-body">
        <div className="skeleton skeleton-line" style={{ width: "60%" }} />
        <div className="skeleton skeleton-line" style={{ width: "85%" }} />
        <div className="skeleton skeleton-line" style={{ width: "45%" }} />
      </div>
    </div>
  );
}
