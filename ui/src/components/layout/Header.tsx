import { useLocation } from "react-router";

import { activeEntry, FALLBACK_HEADER, VERSION_BADGE } from "../../navigation";

export function Header() {
  const entry = activeEntry(useLocation().pathname) ?? FALLBACK_HEADER;
  return (
    <header className="frame-header">
      <div>
        <div className="frame-header-label">{entry.label}</div>
        <div className="frame-header-description">{entry.description}</div>
      </div>
      <span className="badge">{VERSION_BADGE}</span>
    </header>
  );
}
