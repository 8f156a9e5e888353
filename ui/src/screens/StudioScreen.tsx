import "./studio/studio.css";

import { Clapperboard, Film, House, LoaderCircle, Sparkles } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate, useSearchParams } from "react-router";

import { assetUrl, getShellKind, invoke, saveThroughBrowser } from "../bridge/client";
import { errorMessage, toAppError } from "../bridge/errors";
import type { CaptionLine, GeneratedShort, ShortsConfig } from "../bridge/shortsTypes";
import { PageHeader } from "../components/PageHeader";
import { ErrorBanner } from "../components/states/StateViews";
import { friendlyShortsMessage } from "../lib/friendlyErrors";
import { captionBounds as defaultCaptionBounds, describeLook, type CaptionBounds } from "../lib/framing";
import {
  captionTemplate,
  clampCaptionPosition,
  DEFAULT_SHORTS_CONFIG,
  initialCaptionPosition,
  nonBlankLines,
  replaceShort,
  shortsOnScreen,
  versionedUrl,
  type CaptionPosition,
} from "../lib/shorts";
import { jobOfVideo, shortsJobStore, useShortsJob } from "../stores/shortsJob";
import { CaptionsPanel, IDLE, PositionPanel, TextPanel, type EditStatus } from "./studio/EditPanels";
import { PhonePreview, type PreviewLook } from "./studio/PhonePreview";
import { SettingsPanel } from "./studio/SettingsPanel";
import { ShortCard, type DownloadState } from "./studio/ShortCard";

const DESCRIPTION = "Pick your style, then generate shorts from the full video";

export function StudioScreen() {
  const [params] = useSearchParams();
  const projectId = params.get("projectId");
  const videoId = params.get("videoId");
  if (!projectId || !videoId) return <NoVideoNotice />;
  // A new video starts a fresh screen: list, selection, drafts and settings.
  return <Studio key={`${projectId}/${videoId}`} projectId={projectId} videoId={videoId} />;
}

function NoVideoNotice() {
  const navigate = useNavigate();
  return (
    <section className="state-view studio-notice" aria-label="No video">
      <div className="state-icon">
        <Clapperboard size={28} aria-hidden="true" />
      </div>
      <h2 className="state-title">Import a video from Home first.</h2>
      <button type="button" className="button button-primary" onClick={() => void navigate("/")}>
        <House size={16} aria-hidden="true" />
        Go to Home
      </button>
    </section>
  );
}

interface SourceVideo {
  absolutePath: string;
  originalFileName: string;
}

/** A status that belongs to one short, so switching shorts does not show another's outcome. */
type ShortStatus = { shortId: string; status: EditStatus } | null;

function statusFor(entry: ShortStatus, shortId: string | undefined): EditStatus {
  return entry && entry.shortId === shortId ? entry.status : IDLE;
}

function Studio({ projectId, videoId }: { projectId: string; videoId: string }) {
  const [source, setSource] = useState<SourceVideo | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [shorts, setShorts] = useState<GeneratedShort[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [settings, setSettings] = useState<ShortsConfig>(DEFAULT_SHORTS_CONFIG);
  const [mediaVersion, setMediaVersion] = useState(0);

  const [previewStyle, setPreviewStyle] = useState<string | null>(null);
  const [triedLook, setTriedLook] = useState<Partial<PreviewLook>>({});
  const [captionBounds, setCaptionBounds] = useState<CaptionBounds>(() => defaultCaptionBounds());
  const [position, setPosition] = useState<CaptionPosition>({ x: 50, y: 50 });
  const [moved, setMoved] = useState(false);
  const [positionStatus, setPositionStatus] = useState<ShortStatus>(null);
  const [textDraft, setTextDraft] = useState("");
  const [textStatus, setTextStatus] = useState<ShortStatus>(null);
  const [captionDraft, setCaptionDraft] = useState<CaptionLine[]>([]);
  const [captionsStatus, setCaptionsStatus] = useState<ShortStatus>(null);
  const [downloads, setDownloads] = useState<Record<string, DownloadState>>({});
  const [playRequest, setPlayRequest] = useState(0);
  const [seekRequest, setSeekRequest] = useState<{ offset: number } | null>(null);

  const jobHere = useShortsJob((s) => jobOfVideo(s, projectId, videoId));
  const burning = useShortsJob((s) => s.burningShortIds);
  const generatingHere = jobHere?.phase === "generating";

  const selected = shorts.find((s) => s.id === selectedId) ?? null;
  const shortsRef = useRef(shorts);
  shortsRef.current = shorts;

  /** Puts `list` on screen; the selection stays when its short is still there, else the first is picked. */
  const showShorts = useCallback((list: GeneratedShort[]) => {
    setShorts(list);
    setSelectedId((id) => (id !== null && list.some((s) => s.id === id) ? id : (list[0]?.id ?? null)));
  }, []);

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

  // A newly selected short starts from its own caption spot, text and lines.
  useEffect(() => {
    const short = shortsRef.current.find((s) => s.id === selectedId);
    if (!short) return;
    setPreviewStyle(null);
    setPosition(initialCaptionPosition(short, short.captionStyle));
    setMoved(false);
    setTextDraft(short.overlayText);
  }, [selectedId]);

  const captionsKey = selected ? `${selected.id}|${JSON.stringify(selected.captions)}` : "";
  useEffect(() => {
    setCaptionDraft(selected ? selected.captions.map((l) => ({ ...l })) : []);
    // Re-seeded only when the short's own lines change (another short, or a re-render).
  }, [captionsKey]);

  const putShort = useCallback((short: GeneratedShort) => {
    setShorts((list) => replaceShort(list, short));
    shortsJobStore.getState().replaceShort(short);
  }, []);

  const changeSettings = (patch: Partial<ShortsConfig>) => setSettings((s) => ({ ...s, ...patch }));
  /** A change made in the settings panel: also tried on the short in the preview. */
  const chooseSettings = (patch: Partial<ShortsConfig>) => {
    changeSettings(patch);
    setTriedLook((tried) => ({ ...tried, ...lookOf({ ...settings, ...tried, ...patch }, patch) }));
  };

  const chooseTemplate = (style: string) => {
    changeSettings({ captionStyle: style });
    setPreviewStyle(style);
    if (!moved && selected) setPosition(initialCaptionPosition(selected, style));
  };

  const startGeneration = () => {
    setShorts([]);
    setSelectedId(null);
    setDownloads({});
    void shortsJobStore.getState().startGeneration(projectId, videoId, settings);
  };

  const applyText = async () => {
    if (!selected) return;
    const shortId = selected.id;
    setTextStatus({ shortId, status: { kind: "running" } });
    try {
      const updated = await invoke("shorts_update_text", { projectId, shortId, overlayText: textDraft });
      putShort(updated);
      setMediaVersion((v) => v + 1);
      setTextStatus({ shortId, status: { kind: "done", text: "Text applied to video!" } });
    } catch (reason) {
      setTextStatus({ shortId, status: { kind: "failed", text: friendlyShortsMessage(toAppError(reason), "Failed to apply text.") } });
    }
  };

  const applyCaptions = async () => {
    if (!selected) return;
    const shortId = selected.id;
    setCaptionsStatus({ shortId, status: { kind: "running" } });
    try {
      const updated = await invoke("shorts_update_captions", { projectId, shortId, captions: nonBlankLines(captionDraft) });
      putShort(updated);
      setMediaVersion((v) => v + 1);
      setCaptionsStatus({ shortId, status: { kind: "done", text: "Captions updated — video re-rendered." } });
    } catch (reason) {
      setCaptionsStatus({ shortId, status: { kind: "failed", text: `Failed: ${friendlyShortsMessage(toAppError(reason))}` } });
    }
  };

  const applyPosition = async () => {
    if (!selected) return;
    const before = selected;
    const shortId = before.id;
    // The spot as drawn: within the bounds that keep every line of the short whole inside the frame.
    const spot = clampCaptionPosition(position, captionBounds);
    const store = shortsJobStore.getState();
    setPositionStatus({ shortId, status: { kind: "running" } });
    store.markCaptionBurning(shortId);
    // Waiting starts before the request, so an update that comes quickly is not missed.
    const burned = store.waitForCaptionBurn(before);
    try {
      const saved = await invoke("shorts_update_caption_position", { projectId, shortId, posX: spot.x, posY: spot.y });
      putShort(saved);
      changeSettings({ captionPosX: spot.x, captionPosY: spot.y });
      setMoved(false);
      setPositionStatus({ shortId, status: { kind: "done", text: "Saved. This short is updating for download — others keep making." } });
    } catch (reason) {
      shortsJobStore.getState().cancelCaptionBurn(shortId);
      setPositionStatus({ shortId, status: { kind: "failed", text: `Failed: ${friendlyShortsMessage(toAppError(reason))}` } });
      return;
    }
    const newest = await burned;
    if (newest !== before) {
      setShorts((list) => replaceShort(list, newest));
      setMediaVersion((v) => v + 1);
    }
    setPositionStatus((s) =>
      s && s.shortId === shortId && s.status.kind === "done"
        ? { shortId, status: { kind: "done", text: "This short is ready to download with your caption spot." } }
        : s,
    );
  };

  const download = async (short: GeneratedShort) => {
    const setState = (state: DownloadState) => setDownloads((d) => ({ ...d, [short.id]: state }));
    setState({ kind: "busy" });
    try {
      const current = shortsRef.current.find((s) => s.id === short.id) ?? short;
      const newest = await shortsJobStore.getState().waitForCaptionBurn(current);
      if ((await getShellKind()) === "browser") {
        saveThroughBrowser(newest.absolutePath, newest.fileName);
        setState({ kind: "saved", path: newest.fileName });
        return;
      }
      const path = await invoke("shorts_download", { sourcePath: newest.absolutePath, fileName: newest.fileName });
      setState(path ? { kind: "saved", path } : { kind: "idle" });
    } catch (reason) {
      setState({ kind: "failed", message: friendlyShortsMessage(toAppError(reason)) });
    }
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
                  onMove={setPosition}
                  onMoveEnd={() => setMoved(true)}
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
                  saving={statusFor(positionStatus, selected.id).kind === "running"}
                  status={statusFor(positionStatus, selected.id)}
                  onApply={() => void applyPosition()}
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
                      mediaUrl={versionedUrl(assetUrl(s.absolutePath), mediaVersion)}
                      selected={s.id === selectedId}
                      burning={burning.includes(s.id)}
                      download={downloads[s.id] ?? { kind: "idle" }}
                      onSelect={() => {
                        setSelectedId(s.id);
                        setPlayRequest((n) => n + 1);
                      }}
                      onDownload={() => void download(s)}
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
                value={textDraft}
                onChange={setTextDraft}
                status={statusFor(textStatus, selected.id)}
                onApply={() => void applyText()}
              />
              {selected.captions.length > 0 && (
                <CaptionsPanel
                  short={selected}
                  lines={captionDraft}
                  onLineChange={(i, text) => setCaptionDraft((lines) => lines.map((l, j) => (j === i ? { ...l, text } : l)))}
                  onLineFocus={(line) => setSeekRequest({ offset: line.startSec + 0.01 })}
                  status={statusFor(captionsStatus, selected.id)}
                  onApply={() => void applyCaptions()}
                />
              )}
            </section>
          )}
        </div>

        <SettingsPanel
          settings={settings}
          onChange={chooseSettings}
          onTemplate={chooseTemplate}
          job={jobHere}
          canStart={source !== null}
          onContinue={startGeneration}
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

function NextSteps() {
  return (
    <div className="next-steps">
      <h3 className="edit-title">
        <Sparkles size={15} aria-hidden="true" />
        No shorts for this video yet
      </h3>
      <ol className="next-steps-list">
        <li>Pick a ratio, background, length and caption template on the right.</li>
        <li>Press Continue. Vantora listens to the speech and cuts the video into shorts on this computer.</li>
        <li>Shorts appear here one by one. Pick one to preview it, fix its captions, move them, add your text, then download.</li>
      </ol>
    </div>
  );
}
