import { captionCss, captionLook } from "../../lib/captionLook";
import { captionFont, type CaptionTemplate } from "../../lib/shorts";

// Tiles draw the sample larger than on a phone so the look reads at a glance.
const TILE_SCALE = 0.2;

export interface TemplateTileProps {
  template: CaptionTemplate;
  language: string;
  selected: boolean;
  onSelect: () => void;
}

/** One caption template, showing its sample text placed and styled as the burned caption. */
export function TemplateTile({ template, language, selected, onSelect }: TemplateTileProps) {
  const look = captionLook(template.id);
  const words = template.sample.split(" ");
  return (
    <button
      type="button"
      className={selected ? "template-tile template-tile-selected" : "template-tile"}
      aria-pressed={selected}
      onClick={onSelect}
      data-template={template.id}
    >
      <span className={`template-tile-frame template-tile-${template.placement}`} aria-hidden="true">
        <span className="template-tile-sample" style={captionCss(look, captionFont(template.id, language), TILE_SCALE)}>
          {template.id === "karaoke"
            ? // Mid-phrase: the first word already spoken, the rest still lit.
              words.map((w, i) => (
                <span key={i} style={{ color: i === 0 ? look.fill : look.upcomingFill }}>
                  {i > 0 ? " " : ""}
                  {w}
                </span>
              ))
            : template.sample}
        </span>
        {selected && <span className="template-tile-check">✓</span>}
      </span>
      <span className="template-tile-label">{template.label}</span>
    </button>
  );
}
