import { LoaderCircle } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";

import { invoke } from "../../bridge/client";
import { VALIDATION_FAILED_MESSAGE } from "../../lib/dropZone";
import { failureText, youtubeCheckOutcome } from "./importRules";
import { YoutubeMark } from "./YoutubeMark";

export interface YoutubeDialogProps {
  onClose: () => void;
  /** Called with the checked address (the canonical one) after the dialog has closed. */
  onSubmit: (url: string) => void;
}

/** Asks for a YouTube address and checks it with the back end before anything starts. */
export function YoutubeDialog({ onClose, onSubmit }: YoutubeDialogProps) {
  const [url, setUrl] = useState("");
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    input.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (checking || url.trim() === "") return;
    setChecking(true);
    setError(null);
    try {
      const outcome = youtubeCheckOutcome(await invoke("youtube_validate_url", { url }), url);
      if (!outcome.ok) {
        setError(outcome.message);
        return;
      }
      onClose();
      onSubmit(outcome.value);
    } catch (reason) {
      setError(failureText(reason, VALIDATION_FAILED_MESSAGE));
    } finally {
      setChecking(false);
    }
  }

  return (
    <div className="modal-backdrop">
      <form className="modal" role="dialog" aria-modal="true" aria-labelledby="youtube-dialog-title" onSubmit={(e) => void submit(e)}>
        <div className="modal-title-row">
          <span className="home-action-icon home-action-youtube" aria-hidden="true">
            <YoutubeMark size={22} />
          </span>
          <h2 id="youtube-dialog-title" className="modal-title">
            Import from YouTube
          </h2>
        </div>
        <p className="home-muted">Paste a YouTube video URL. The video will be downloaded locally and processed into short-form clips.</p>
        <input
          ref={input}
          className="text-input"
          type="url"
          inputMode="url"
          spellCheck={false}
          autoComplete="off"
          placeholder="https://www.youtube.com/watch?v=dQw4w9WgXcQ"
          aria-label="YouTube video URL"
          value={url}
          onChange={(e) => {
            setUrl(e.target.value);
            setError(null);
          }}
        />
        {error && (
          <p className="modal-error" role="alert">
            {error}
          </p>
        )}
        <div className="modal-actions">
          <button type="button" className="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="button button-primary" disabled={checking || url.trim() === ""}>
            {checking && <LoaderCircle size={16} className="spin" aria-hidden="true" />}
            {"Download & Process"}
          </button>
        </div>
      </form>
    </div>
  );
}
