import { ArrowLeft, CheckCircle2, CircleAlert, CircleSlash, Clapperboard, FileVideo, Film, FolderInput, FolderOpen, LoaderCircle, X } from "lucide-react";
import { useEffect, useState } from "react";
import { useNavigate, useParams } from "react-router";

import { assetUrl, invoke } from "../bridge/client";
import { errorMessage } from "../bridge/errors";
import type { ImportedVideo, ProjectConfig } from "../bridge/types";
import { useBridgeEvent } from "../bridge/useBridgeEvent";
import { DropZone } from "../components/DropZone";
import { MiddleEllipsis } from "../components/MiddleEllipsis";
import { PageHeader } from "../components/PageHeader";
import { inSentence } from "../components/ProjectCard";
import { EmptyState, ErrorBanner, ErrorState, LoadingState } from "../components/states/StateViews";
import { formatBytes, formatRelativeTime } from "../lib/format";
import {
  badgeTone,
  formatMinutesSeconds,
  hashPrefix,
  IMPORT_PHASE_LABELS,
  isJobRunning,
  isTrackActive,
  processedSummary,
  RECENT_ACTIVITY_LIMIT,
  videoStatusBadge,
  type ImportJob,
  type ProcessingTrack,
} from "../lib/importJobs";
import { posterPath } from "../lib/posters";
import { studioRoute } from "../navigation";
import { useProjectImportStore } from "../stores/projectImport";
import { useProjectsStore } from "../stores/projects";

function ProgressBar({ percent, label }: { percent: number; label: string }) {
  const value = Math.round(Math.min(100, Math.max(0, percent)));
  return (
    <div className="progress" role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={value}>
      <div className="progress-fill" style={{ width: `${value}%` }} />
    </div>
  );
}

function JobRow({ job, onCancel }: { job: ImportJob; onCancel?: () => void }) {
  const running = isJobRunning(job);
  const percent = Math.round(job.progressPercent);
  const Icon = job.phase === "complete" ? CheckCircle2 : job.phase === "cancelled" ? CircleSlash : job.phase === "error" ? CircleAlert : LoaderCircle;
  return (
    <li className={`job-row job-${job.phase}`} data-job-id={job.jobId}>
      <Icon size={18} aria-hidden="true" className={running ? "job-icon spin" : "job-icon"} />
      <div className="job-main">
        <div className="job-title-row">
          <span className="job-name" title={job.filePath}>
            {job.fileName}
          </span>
          <span className="job-phase">{IMPORT_PHASE_LABELS[job.phase]}</span>
        </div>
        <div className="job-facts">
          <span>{formatBytes(job.totalBytes || job.fileSizeBytes)}</span>
          {job.durationSeconds !== null && Number.isFinite(job.durationSeconds) && <span>{Math.round(job.durationSeconds)}s</span>}
          {running && <span className="job-percent">{percent}%</span>}
        </div>
        {running && <ProgressBar percent={job.progressPercent} label={`Importing ${job.fileName}`} />}
        {job.errorMessage && job.phase !== "complete" && <div className="job-message">{job.errorMessage}</div>}
      </div>
      {running && onCancel && (
        <button type="button" className="icon-button" aria-label="Cancel import" title="Cancel import" onClick={onCancel}>
          <X size={16} aria-hidden="true" />
        </button>
      )}
    </li>
  );
}

function VideoRow({
  video,
  track,
  projectPath,
  onOpen,
  onCancelProcessing,
}: {
  video: ImportedVideo;
  track: ProcessingTrack | undefined;
  projectPath: string;
  onOpen: () => void;
  onCancelProcessing: () => void;
}) {
  const status = videoStatusBadge(video, track);
  const active = isTrackActive(track);
  const poster = posterPath({ path: projectPath, videos: [video] });
  const duration = formatMinutesSeconds(video.durationSeconds ?? video.technicalMetadata?.durationSeconds);
  const summary = processedSummary(video);
  const message = track ? track.message : video.processingError;
  return (
    <li className="video-row" data-video-id={video.id}>
      <div className="video-thumb">
        {poster ? <img src={assetUrl(poster)} alt={`Poster of ${video.originalFileName}`} loading="lazy" /> : <FileVideo size={24} aria-hidden="true" />}
      </div>
      <div className="video-main">
        <div className="video-title-row">
          <span className="video-name" title={video.originalFileName}>
            {video.originalFileName}
          </span>
          <span className={`status-badge status-${badgeTone(status)}`}>{status}</span>
        </div>
        <div className="video-facts">
          <span>{formatBytes(video.fileSizeBytes)}</span>
          {duration && <span>{duration}</span>}
          <span>Imported {inSentence(formatRelativeTime(video.importedAt))}</span>
          {summary && <span className="video-summary">{summary}</span>}
        </div>
        {active && track && (
          <div className="video-processing">
            <div className="video-processing-text">
              <span>{track.message}</span>
              <span className="job-percent">{Math.round(track.progressPercent)}%</span>
            </div>
            <ProgressBar percent={track.progressPercent} label={`Processing ${video.originalFileName}`} />
          </div>
        )}
        {!active && message && <div className="video-error">{message}</div>}
        <div className="video-path">
          <MiddleEllipsis text={video.relativePath} title={video.absolutePath} />
          <span className="video-hash" title={video.fileHash}>
            {hashPrefix(video.fileHash)}
          </span>
        </div>
      </div>
      {active && track?.jobId && (
        <button
          type="button"
          className="button button-small"
          onClick={onCancelProcessing}
          disabled={track.cancelRequested}
          aria-label={`Cancel processing ${video.originalFileName}`}
        >
          <X size={14} aria-hidden="true" />
          {track.cancelRequested ? "Cancelling…" : "Cancel"}
        </button>
      )}
      {video.processingStatus === "completed" && !active && (
        <button type="button" className="button button-small" onClick={onOpen}>
          <Clapperboard size={14} aria-hidden="true" />
          Open in Studio
        </button>
      )}
    </li>
  );
}

function NoProjectSelected() {
  const navigate = useNavigate();
  return (
    <EmptyState
      icon={FolderOpen}
      title="No project selected"
      description="Select a project from the Projects page to import videos."
      action={{ label: "Go to Projects", onClick: () => void navigate("/projects") }}
    />
  );
}

export function ProjectImportScreen() {
  const { projectId } = useParams();
  return projectId ? <ImportWorkspace key={projectId} projectId={projectId} /> : <NoProjectSelected />;
}

function ImportWorkspace({ projectId }: { projectId: string }) {
  const navigate = useNavigate();
  const [project, setProject] = useState<ProjectConfig | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const { jobs, importedVideos, processingTracks, isLoadingVideos, error } = useProjectImportStore();
  const store = useProjectImportStore.getState();

  useBridgeEvent("video-import-progress", (e) => useProjectImportStore.getState().onImportProgress(e));
  useBridgeEvent("video-import-complete", (e) => useProjectImportStore.getState().onImportComplete(e));
  useBridgeEvent("video-import-error", (e) => useProjectImportStore.getState().onImportError(e));
  useBridgeEvent("video-processor-progress", (e) => useProjectImportStore.getState().onProcessorProgress(e));
  useBridgeEvent("video-processor-complete", (e) => useProjectImportStore.getState().onProcessorComplete(e));
  useBridgeEvent("video-processor-error", (e) => useProjectImportStore.getState().onProcessorError(e));

  useEffect(() => {
    const imports = useProjectImportStore.getState();
    imports.enter(projectId);
    let current = true;
    setLoadError(null);
    (async () => {
      try {
        const loaded = await invoke("projects_get", { id: projectId });
        if (!current) return;
        setProject(loaded);
        const opened = await invoke("projects_open", { id: projectId }).catch(() => null);
        if (current && opened) {
          setProject(opened);
          useProjectsStore.getState().setActiveProject(opened);
        }
      } catch (reason) {
        if (current) setLoadError(errorMessage(reason));
        return;
      }
      if (current) await useProjectImportStore.getState().loadVideos(projectId);
    })();
    return () => {
      current = false;
      useProjectImportStore.getState().leave();
    };
  }, [projectId, attempt]);

  if (loadError && !project) {
    return (
      <>
        <PageHeader title="Import Videos" description="Add source videos to your project" actions={<BackButton />} />
        <ErrorState title="Could not open this project" description={loadError} onRetry={() => setAttempt((n) => n + 1)} />
      </>
    );
  }
  if (!project) return <LoadingState title="Loading project" description="Preparing import workspace…" />;

  const projectJobs = jobs.filter((j) => j.projectId === projectId);
  const running = projectJobs.filter(isJobRunning);
  const finished = projectJobs.filter((j) => !isJobRunning(j));

  return (
    <>
      <PageHeader title="Import Videos" description={`Add source videos to "${project.name}" — files are copied to Original/`} actions={<BackButton />} />

      <div className="info-bar">
        <FolderInput size={16} aria-hidden="true" className="info-bar-icon" />
        <span className="info-bar-path" title={`${project.path}/Original`}>
          {project.path}/Original
        </span>
        <span className="info-bar-facts">
          <span>{importedVideos.length} imported</span>
          {running.length > 0 && <span className="info-bar-active">{running.length} in progress</span>}
        </span>
      </div>

      {error && <ErrorBanner message={error} onDismiss={store.dismissError} />}

      <DropZone
        onFiles={(files) => void useProjectImportStore.getState().importFiles(projectId, files)}
        onError={(message) => useProjectImportStore.setState({ error: message })}
      />

      {running.length > 0 && (
        <section className="panel" aria-labelledby="import-progress-title">
          <h2 className="section-title" id="import-progress-title">
            Import Progress
          </h2>
          <ul className="job-list">
            {running.map((job) => (
              <JobRow key={job.jobId} job={job} onCancel={() => void useProjectImportStore.getState().cancelJob(job.jobId)} />
            ))}
          </ul>
        </section>
      )}

      {finished.length > 0 && (
        <section className="panel" aria-labelledby="recent-activity-title">
          <div className="section-head">
            <h2 className="section-title" id="recent-activity-title">
              Recent Activity
            </h2>
            <button type="button" className="button button-ghost button-small" onClick={store.clearFinished}>
              Clear
            </button>
          </div>
          <ul className="job-list">
            {finished.slice(0, RECENT_ACTIVITY_LIMIT).map((job) => (
              <JobRow key={job.jobId} job={job} />
            ))}
          </ul>
        </section>
      )}

      <section className="panel" aria-labelledby="imported-videos-title">
        <div className="section-head">
          <h2 className="section-title" id="imported-videos-title">
            Imported Videos
          </h2>
          {isLoadingVideos && importedVideos.length > 0 && <LoaderCircle size={15} className="spin" aria-label="Refreshing" />}
        </div>
        {isLoadingVideos && importedVideos.length === 0 ? (
          <ul className="video-list" aria-busy="true">
            {Array.from({ length: 3 }, (_, i) => (
              <li key={i} className="video-row video-row-placeholder" aria-hidden="true">
                <div className="video-thumb skeleton" />
                <div className="video-main">
                  <div className="skeleton skeleton-line" style={{ width: "40%" }} />
                  <div className="skeleton skeleton-line" style={{ width: "65%" }} />
                </div>
              </li>
            ))}
          </ul>
        ) : importedVideos.length === 0 ? (
          <EmptyState icon={Film} title="No videos imported yet" description="Drop or browse for video files to copy them into this project's Original folder." />
        ) : (
          <ul className="video-list">
            {importedVideos.map((video) => (
              <VideoRow
                key={video.id}
                video={video}
                track={processingTracks[video.id]}
                projectPath={project.path}
                onOpen={() => void navigate(studioRoute(projectId, video.id))}
                onCancelProcessing={() => void useProjectImportStore.getState().cancelProcessing(video.id)}
              />
            ))}
          </ul>
        )}
      </section>
    </>
  );
}

function BackButton() {
  const navigate = useNavigate();
  return (
    <button type="button" className="button" onClick={() => void navigate("/projects")}>
      <ArrowLeft size={15} aria-hidden="true" />
      Back to Projects
    </button>
  );
}
