import { Clapperboard, House, Sparkles } from "lucide-react";
import { useNavigate } from "react-router";

/** The Studio opened without a video. */
export function NoVideoNotice() {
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

/** What to do while a video has no shorts yet. */
export function NextSteps() {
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
