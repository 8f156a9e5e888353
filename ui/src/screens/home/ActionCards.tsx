import { ArrowRight, MonitorUp } from "lucide-react";
import type { ReactNode } from "react";

import { YoutubeMark } from "./YoutubeMark";

interface ActionCardProps {
  icon: ReactNode;
  tone: "computer" | "youtube";
  title: string;
  description: string;
  disabled: boolean;
  onClick: () => void;
}

function ActionCard({ icon, tone, title, description, disabled, onClick }: ActionCardProps) {
  return (
    <button type="button" className={`home-action home-action-${tone}`} onClick={onClick} disabled={disabled}>
      <span className="home-action-icon">{icon}</span>
      <span className="home-action-title">{title}</span>
      <span className="home-action-description">{description}</span>
      <span className="home-action-cta">
        Get started
        <ArrowRight size={15} aria-hidden="true" />
      </span>
    </button>
  );
}

export interface ActionCardsProps {
  disabled: boolean;
  onImportFromComputer: () => void;
  onImportFromYoutube: () => void;
}

/** The two ways in; both wait while an import runs. */
export function ActionCards({ disabled, onImportFromComputer, onImportFromYoutube }: ActionCardsProps) {
  return (
    <div className="home-actions">
      <ActionCard
        icon={<MonitorUp size={24} aria-hidden="true" />}
        tone="computer"
        title="Import From Computer"
        description="Pick one or more videos from your device. We'll create a project and process them locally."
        disabled={disabled}
        onClick={onImportFromComputer}
      />
      <ActionCard
        icon={<YoutubeMark size={26} />}
        tone="youtube"
        title="Import From YouTube"
        description="Paste a YouTube URL to download the video, store it in your project, and start processing."
        disabled={disabled}
        onClick={onImportFromYoutube}
      />
    </div>
  );
}
