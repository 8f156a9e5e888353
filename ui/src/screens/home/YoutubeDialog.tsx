import { LoaderCircle } from "lucide-react";
import { useState } from "react";

import { invoke } from "../../bridge/client";
import { ModalDialog } from "../../components/ModalDialog";
import { VALIDATION_FAILED_MESSAGE } from "../../lib/dropZone";
import { failureText, youtubeCheckOutcome } from "../../lib/homeImportRules";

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
  const blank = url.trim() === "";

  async function submit() {
    if (checking || blank) return;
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
    <ModalDialog
      title="Import from YouTube"
      description="Paste a YouTube video URL. The video will be downloaded locally and processed into short-form clips."
      onClose={onClose}
      onSubmit={() => void submit()}
      error={error}
      footer={
        <>
          <button type="button" className="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="button button-primary" disabled={checking || blank}>
            {checking && <LoaderCircle size={16} className="spin" aria-hidden="true" />}
            {"Download & Process"}
          </button>
        </>
      }
    >
      {/* A plain text field: the back end takes addresses without a scheme (youtu.be/…) that a
          browser URL field would refuse with its own message before anything is checked. */}
      <input
        className="input"
        type="text"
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
    </ModalDialog>
  );
}
