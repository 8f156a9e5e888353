import "./studio/studio.css";

import { Film, LoaderCircle } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { useSearchParams } from "react-router";
import { useStore } from "zustand";

import { assetUrl, invoke } from "../bridge/client";
import { errorMessage } from "../bridge/errors";
import type { ShortsConfig } from "../bridge/shortsTypes";
import { PageHeader } from "../components/PageHeader";
import { ErrorBanner } from "../components/states/StateViews";
import { captionBounds as defaultCaptionBounds, describeLook, type CaptionBounds } from "../lib/framing";
import { captionTemplate, shortsOnScreen, versionedUrl } from "../lib/shorts";
import { jobOfVideo, shortsJobStore, useShortsJob } from "../stores/shortsJob";
import { createStudioEditingStore, selectedShort, statusFor } from "../stores/studioEditing";
import { CaptionsPanel, PositionPanel, TextPanel } from "./studio/EditPanels";
import { PhonePreview, type PreviewLook } from "./studio/PhonePreview";
import { SettingsPanel } from "./studio/SettingsPanel";
import { ShortCard } from "./studio/ShortCard";
import { NextSteps, NoVideoNotice } from "./studio/StudioNotices";

const DESCRIPTION = "Pick your style, then generate shorts from the full video";

export function StudioScreen() {
  const [params] = useSearchParams();
  const projectId = params.get("projectId");
  const videoId = params.get("videoId");
  if (!projectId || !videoId) return <NoVideoNotice />;
  // A new video starts a fresh screen: list, selection, drafts and settings.
  return <Studio key={`${projectId}/${videoId}`} projectId={projectId} videoId={videoId} />;
}

interface SourceVideo {
  absolutePath: string;
  originalFileName: string;
}

function Studio({ projectId, videoId }: { projectId: string; videoId: string }) {
  const [editing] = useState(() => createStudioEditingStore(projectId, videoId));
  const studio = useStore(editing);
  const { shorts, selectedId, settings, previewStyle, position, moved, captionDraft } = studio;
  const [source, setSource] = useState<SourceVideo | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [triedLook, setTriedLook] = useState<Partial<PreviewLook>>({});
  const [captionBounds, setCaptionBounds] = useState<CaptionBounds>(() => defaultCaptionBounds());
  const [playRequest, setPlayRequest] = useState(0);
  const [seekRequest, setSeekRequest] = useState<{ offset: number } | null>(null);

  const jobHere = useShortsJob((s) => jobOfVideo(s, projectId, videoId));
  const burning = useShortsJob((s) => s.burningShortIds);
  const generatingHere = jobHere?.phase === "generating";

  const selected = selectedShort(studio);
  const { showShorts } = editing.getState();

  // Opening: the project's video, then its shorts (which the job store also takes over).
  useEffect(() => {
    let live = true;
    void shortsJobStore.getState().ensureListeners();
    void (async () => {
      let project;
      try {
        project = await invoke("projects_get", { id: projectId });
      } catch (reason) {
        if (live) setLoadError(errorMessage(reason));
        return;
      }
      const video = project.videos.find((v) => v.id === videoId);
      if (!live) return;
      if (!video) {
        setLoadError("Video not found.");
        return;
      }
      setSource({ absolutePath: video.absolutePath, originalFileName: video.originalFileName });
      try {
        const catalog = await invoke("shorts_list", { projectId, videoId });
        if (!live) return;
        const running = jobOfVideo(shortsJobStore.getState(), projectId, videoId);
        showShorts(shortsOnScreen(catalog.entries, running));
        if (running?.phase !== "generating") shortsJobStore.getState().hydrate(projectId, videoId, catalog.entries);
      } catch (reason) {
        if (live) setLoadError(errorMessage(reason));
      }
    })();
    return () => {
      live = false;
    };
  }, [projectId, videoId]);

  // While this video's generation runs, the list is that run's shorts as they arrive.
  useEffect(() => {
    if (jobHere?.phase !== "generating") return;
    showShorts(shortsOnScreen([], jobHere));
    // The job object changes with every progress event; only its shorts matter here.
  }, [jobHere?.phase, jobHere?.shorts]);

  // Once a run has ended the list is the catalog again: the run replaced this video's shorts.
  const endedRun = jobHere && jobHere.jobId && (jobHere.phase === "complete" || jobHere.phase === "error") ? `${jobHere.jobId}:${jobHere.phase}` : null;
  useEffect(() => {
    if (!endedRun) return;
    let live = true;
    invoke("shorts_list", { projectId, videoId }).then(
      (catalog) => live && showShorts(catalog.entries),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [endedRun, projectId, videoId]);

  /** A change made in the settings panel: also tried on the short in the preview. */
  const chooseSettings = (patch: Partial<ShortsConfig>) => {
    studio.changeSettings(patch);
    setTriedLook((tried) => ({ ...tried, ...lookOf({ ...settings, ...tried, ...patch }, patch) }));
  };

  const sourceUrl = useMemo(() => (source ? assetUrl(source.absolutePath) : ""), [source]);
  const renderConfig = selected?.renderConfig ?? null;
  // The preview draws the short as it was made; a ratio, background or fit changed on this screen
  // since is tried on it, and the screen then says the preview is not the file.
  const madeLook = lookOf(renderConfig ?? settings);
  const shownLook = { ...madeLook, ...triedLook };
  const overlayStyle = previewStyle ?? selected?.captionStyle ?? settings.captionStyle;
  const tryingLook = describeLook(shownLook) !== describeLook(madeLook);
  const tryingStyle = selected !== null && previewStyle !== null && previewStyle !== selected.captionStyle;
  const pendingCount = generatingHere ? Math.max((jobHere?.totalClips ?? 0) - shorts.length, 0) : 0;

  return (
    <div className="studio">
      <PageHeader
        title="Shorts Studio"
        description={DESCRIPTION}
        actions={
          source ? (
            <span className="source-chip" title={source.absolutePath}>
              <Film size={14} aria-hidden="true" />
              {source.originalFileName}
            </span>
          ) : undefined
        }
      />
      {loadError && <ErrorBanner message={loadError} onDismiss={() => setLoadError(null)} />}

      <div className="studio-layout">
        <div className="studio-main">
          <section className="studio-card preview-card" aria-label="Preview">
            <div className="preview-stage">
              {selected && source ? (
                <PhonePreview
                  sourceUrl={sourceUrl}
                  short={selected}
                  look={shownLook}
                  backgroundImageUrl={shownLook.backgroundImagePath ? assetUrl(shownLook.backgroundImagePath) : null}
                  lines={captionDraft}
                  captionStyle={overlayStyle}
                  captionLanguage={renderConfig?.captionLanguage ?? settings.captionLanguage}
                  position={position}
                  onMove={studio.moveCaption}
                  onMoveEnd={studio.endCaptionMove}
                  onCaptionBounds={setCaptionBounds}
                  playRequest={playRequest}
                  seekRequest={seekRequest}
                />
              ) : source ? (
                <video className="source-video" src={sourceUrl} controls playsInline preload="metadata" aria-label={source.originalFileName} />
              ) : (
                <div className="source-loading" aria-busy="true">
                  <LoaderCircle size={22} className="spin" aria-hidden="true" />
                  Loading video…
                </div>
              )}
              <p className="preview-caption">
                {selected
                  ? tryingLook || tryingStyle
                    ? `Short #${selected.clipIndex + 1} — phone preview with your new settings, not yet made`
                    : `Short #${selected.clipIndex + 1} — phone preview, exactly how viewers will see it`
                  : (source?.originalFileName ?? "")}
              </p>
              {selected && tryingLook && (
                <p className="preview-note">
                  {`Trying ${describeLook(shownLook)} on this short (made with ${describeLook(madeLook)}). Press Continue to make shorts this way.`}
                </p>
              )}
              {selected && tryingStyle && previewStyle && (
                <p className="preview-note">
                  {`Trying ${captionTemplate(previewStyle).label} on this short (made with ${captionTemplate(selected.captionStyle).label}). Press Continue to make shorts in this style.`}
                </p>
              )}
              {selected && captionDraft.length > 0 && (
                <PositionPanel
                  moved={moved}
                  saving={statusFor(studio.positionStatus, selected.id).kind === "running"}
                  status={statusFor(studio.positionStatus, selected.id)}
                  onApply={() => void studio.applyPosition(captionBounds)}
                />
              )}
            </div>

            <section className="shorts-section" aria-label="Your Shorts">
              <div className="shorts-heading">
                <h2 className="section-title">Your Shorts</h2>
                <span className="badge">{`${shorts.length} clips`}</span>
              </div>
              {generatingHere && jobHere && (
                <p className="shorts-heading-progress" aria-live="polite">
                  <LoaderCircle size={14} className="spin" aria-hidden="true" />
                  {jobHere.message}
                </p>
              )}
              {shorts.length === 0 && !generatingHere ? (
                <NextSteps />
              ) : (
                <ul className="short-list">
                  {shorts.map((s) => (
                    <ShortCard
                      key={s.id}
                      short={s}
                      mediaUrl={versionedUrl(assetUrl(s.absolutePath), studio.mediaVersion)}
                      selected={s.id === selectedId}
                      burning={burning.includes(s.id)}
                      download={studio.downloads[s.id] ?? { kind: "idle" }}
                      onSelect={() => {
                        studio.select(s.id);
                        setPlayRequest((n) => n + 1);
                      }}
                      onDownload={() => void studio.download(s)}
                    />
                  ))}
                  {Array.from({ length: Math.min(pendingCount, 4) }, (_, i) => (
                    <li key={`pending-${i}`} className="short-card short-card-pending" aria-hidden="true">
                      <span className="short-card-thumb shimmer" />
                      <span className="short-card-info">
                        <span className="shimmer-line" />
                        <span className="short-card-span">Rendering…</span>
                      </span>
                    </li>
                  ))}
                </ul>
              )}
            </section>
          </section>

          {selected && (
            <section className="studio-card edit-card" aria-label={`Edit short #${selected.clipIndex + 1}`}>
              <TextPanel
                short={selected}
                value={studio.textDraft}
                onChange={studio.editText}
                status={statusFor(studio.textStatus, selected.id)}
                onApply={() => void studio.applyText()}
              />
              {selected.captions.length > 0 && (
                <CaptionsPanel
                  short={selected}
                  lines={captionDraft}
                  onLineChange={studio.editCaptionLine}
                  onLineFocus={(line) => setSeekRequest({ offset: line.startSec + 0.01 })}
                  status={statusFor(studio.captionsStatus, selected.id)}
                  onApply={() => void studio.applyCaptions()}
                />
              )}
            </section>
          )}
        </div>

        <SettingsPanel
          settings={settings}
          onChange={chooseSettings}
          onTemplate={studio.chooseTemplate}
          job={jobHere}
          canStart={source !== null}
          onContinue={studio.startGeneration}
        />
      </div>
    </div>
  );
}

const LOOK_KEYS = ["aspectRatio", "backgroundMode", "backgroundColor", "backgroundImagePath", "videoFit"] as const;

/** The fields of `config` that decide a short's frame; only those `changed` holds, when given. */
function lookOf(config: ShortsConfig, changed?: Partial<ShortsConfig>): PreviewLook {
  const look: Partial<PreviewLook> = {};
  for (const key of LOOK_KEYS) if (!changed || key in changed) Object.assign(look, { [key]: config[key] });
  return look as PreviewLook;
}
