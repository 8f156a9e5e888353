import { Captions, Image, LoaderCircle, Maximize, Ratio, Sparkles, Timer, Type, type LucideIcon } from "lucide-react";
import { useState, type ReactNode } from "react";

import { invoke } from "../../bridge/client";
import { errorMessage } from "../../bridge/errors";
import { useShellKind } from "../../bridge/useShellKind";
import { FolderChooser } from "../../components/FolderChooser";
import { friendlyShortsMessage } from "../../lib/friendlyErrors";
import type { ShortsConfig } from "../../bridge/shortsTypes";
import {
  ASPECT_RATIOS,
  BACKGROUND_MODES,
  CAPTION_LANGUAGES,
  CAPTION_TEMPLATES,
  captionLanguage,
  CLIP_LENGTHS,
  fileNameOf,
  languageTooltip,
  VIDEO_FITS,
} from "../../lib/shorts";
import type { ShortsJob } from "../../stores/shortsJob";
import { TemplateTile } from "./TemplateTile";

function Section({ icon: Icon, title, children }: { icon: LucideIcon; title: string; children: ReactNode }) {
  return (
    <section className="settings-section" aria-label={title.trim()}>
      <h3 className="settings-title">
        <Icon size={15} aria-hidden="true" />
        <span>{title}</span>
      </h3>
      {children}
    </section>
  );
}

function Choice({ selected, onClick, children, title }: { selected: boolean; onClick: () => void; children: ReactNode; title?: string }) {
  return (
    <button type="button" className={selected ? "chip chip-selected" : "chip"} aria-pressed={selected} onClick={onClick} title={title}>
      {children}
    </button>
  );
}

export interface SettingsPanelProps {
  settings: ShortsConfig;
  onChange: (patch: Partial<ShortsConfig>) => void;
  onTemplate: (style: string) => void;
  /** This video's job, when the tracked job belongs to it. */
  job: ShortsJob | null;
  canStart: boolean;
  onContinue: () => void;
}

/** The look of the next generation, in the order a user decides it, and the button that starts it. */
export function SettingsPanel({ settings, onChange, onTemplate, job, canStart, onContinue }: SettingsPanelProps) {
  const [picking, setPicking] = useState(false);
  const [pickError, setPickError] = useState<string | null>(null);
  const language = captionLanguage(settings.captionLanguage);
  const generating = job?.phase === "generating";

  const shellKind = useShellKind();
  const [choosingImage, setChoosingImage] = useState(false);

  const pickBackground = async () => {
    // A browser has no file dialog that gives a path: the page's own chooser stands in.
    if (shellKind === "browser") {
      setChoosingImage(true);
      return;
    }
    setPicking(true);
    setPickError(null);
    try {
      const path = await invoke("shorts_pick_background");
      if (path) onChange({ backgroundMode: "image", backgroundImagePath: path });
    } catch (reason) {
      setPickError(errorMessage(reason));
    } finally {
      setPicking(false);
    }
  };

  return (
    <aside className="studio-settings" aria-label="Short settings">
      <div className="settings-scroll">
        <Section icon={Ratio} title=" Ratio">
          <div className="chip-row">
            {ASPECT_RATIOS.map((r) => (
              <Choice key={r} selected={settings.aspectRatio === r} onClick={() => onChange({ aspectRatio: r })}>
                {r}
              </Choice>
            ))}
          </div>
        </Section>

        <Section icon={Image} title=" Background">
          <div className="chip-row">
            {BACKGROUND_MODES.map((m) => (
              <Choice
                key={m.id}
                selected={settings.backgroundMode === m.id}
                onClick={() => (m.id === "image" ? void pickBackground() : onChange({ backgroundMode: m.id }))}
              >
                {m.id === "image" && picking ? <LoaderCircle size={13} className="spin" aria-hidden="true" /> : null}
                {m.label}
              </Choice>
            ))}
          </div>
          {settings.backgroundMode === "color" && (
            <label className="color-field">
              <input
                type="color"
                value={settings.backgroundColor}
                onChange={(e) => onChange({ backgroundColor: e.target.value })}
                aria-label="Background color"
              />
              <span className="mono">{settings.backgroundColor}</span>
            </label>
          )}
          {settings.backgroundMode === "image" && settings.backgroundImagePath && (
            <div className="image-field">
              <span className="image-field-name" title={settings.backgroundImagePath}>
                {fileNameOf(settings.backgroundImagePath)}
              </span>
              <button type="button" className="button button-small" onClick={() => void pickBackground()} disabled={picking}>
                Change image
              </button>
            </div>
          )}
          {pickError && (
            <p className="field-error" role="alert">
              {pickError}
            </p>
          )}
        </Section>

        <Section icon={Timer} title=" Short length">
          <div className="chip-row">
            {CLIP_LENGTHS.map((n) => (
              <Choice key={n} selected={settings.clipDurationSec === n} onClick={() => onChange({ clipDurationSec: n })}>
                {`${n}s`}
              </Choice>
            ))}
          </div>
        </Section>

        <Section icon={Maximize} title=" Video fit">
          <div className="fit-options">
            {VIDEO_FITS.map((f) => (
              <button
                key={f.id}
                type="button"
                className={settings.videoFit === f.id ? "fit-option fit-option-selected" : "fit-option"}
                aria-pressed={settings.videoFit === f.id}
                onClick={() => onChange({ videoFit: f.id })}
              >
                <span className={`fit-glyph fit-glyph-${f.id}`} aria-hidden="true">
                  <span />
                </span>
                <span className="fit-text">
                  <span className="fit-label">{f.label}</span>
                  <span className="fit-description">{f.description}</span>
                </span>
              </button>
            ))}
          </div>
        </Section>

        <Section icon={Captions} title=" Auto speech captions">
          <div className="toggle-row">
            <button
              type="button"
              role="switch"
              aria-checked={settings.autoCaptions}
              aria-label="Auto speech captions"
              className={settings.autoCaptions ? "switch switch-on" : "switch"}
              onClick={() => onChange({ autoCaptions: !settings.autoCaptions })}
            >
              <span className="switch-knob" aria-hidden="true" />
            </button>
            <span className="switch-state">{settings.autoCaptions ? "On" : "Off"}</span>
          </div>
          <p className="settings-note">Burns what people say into the video using Whisper AI. First run installs automatically.</p>

          {settings.autoCaptions && (
            <div className="language-block">
              <div className="settings-subtitle">Caption language</div>
              <div className="chip-row">
                {CAPTION_LANGUAGES.map((l) => (
                  <Choice
                    key={l.id}
                    selected={settings.captionLanguage === l.id}
                    onClick={() => onChange({ captionLanguage: l.id })}
                    title={languageTooltip(l)}
                  >
                    {l.chip}
                  </Choice>
                ))}
              </div>
              {language.hint && <p className="settings-hint">{language.hint}</p>}
              <p className="settings-note">{`Selected: ${language.label}. Pick language before generating — old shorts won't update automatically.`}</p>
            </div>
          )}
        </Section>

        <Section icon={Type} title=" Speech subtitle template">
          <p className="settings-note">
            {"Phrase-by-phrase timing like CapCut. Use "}
            <b>Word Pop</b>
            {" for one word at a time, or"} <b>Karaoke</b>
            {" for highlighted words inside each phrase."}
          </p>
          <div className="template-grid">
            {CAPTION_TEMPLATES.map((t) => (
              <TemplateTile
                key={t.id}
                template={t}
                language={settings.captionLanguage}
                selected={settings.captionStyle === t.id}
                onSelect={() => onTemplate(t.id)}
              />
            ))}
          </div>
        </Section>
      </div>

      <div className="settings-footer">
        {job?.phase === "generating" && (
          <div className="settings-progress" aria-live="polite">
            <div className="settings-progress-message">
              <LoaderCircle size={15} className="spin" aria-hidden="true" />
              <span>{job.message}</span>
            </div>
            <div
              className="progress-track"
              role="progressbar"
              aria-label="Generation progress"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={Math.round(job.progressPercent)}
            >
              <div className="progress-fill" style={{ width: `${Math.max(0, Math.min(100, job.progressPercent))}%` }} />
            </div>
          </div>
        )}
        {job?.phase === "error" && job.error && (
          <p className="field-error settings-error" role="alert">
            {friendlyShortsMessage({ message: job.error })}
          </p>
        )}

        <button type="button" className="button button-primary studio-continue" disabled={generating || !canStart} onClick={onContinue}>
          {generating ? <LoaderCircle size={16} className="spin" aria-hidden="true" /> : <Sparkles size={16} aria-hidden="true" />}
          {generating ? "Making shorts…" : "Continue"}
        </button>
      </div>
      {choosingImage && (
        <FolderChooser
          title="Choose background image"
          mode="image"
          onClose={() => setChoosingImage(false)}
          onChoose={(chosen) => {
            setChoosingImage(false);
            // The back end checks the choice and lets the page show it.
            invoke("folders_choose_image", { path: chosen }).then(
              (path) => onChange({ backgroundMode: "image", backgroundImagePath: path }),
              (reason: unknown) => setPickError(errorMessage(reason)),
            );
          }}
        />
      )}
    </aside>
  );
}
