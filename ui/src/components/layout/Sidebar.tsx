import { Clapperboard, FolderKanban, House, PanelLeftClose, PanelLeftOpen, Scissors, type LucideIcon } from "lucide-react";
import { Link, useLocation } from "react-router";

import { activeEntry, NAV_ENTRIES, type NavEntry } from "../../navigation";
import { useSidebarStore } from "../../stores/sidebar";

const ICONS: Record<NavEntry["id"], LucideIcon> = {
  home: House,
  studio: Clapperboard,
  projects: FolderKanban,
};

export function Sidebar() {
  const collapsed = useSidebarStore((s) => s.sidebarCollapsed);
  const toggle = useSidebarStore((s) => s.toggleSidebar);
  const active = activeEntry(useLocation().pathname);

  return (
    <aside className={collapsed ? "sidebar sidebar-collapsed" : "sidebar"} aria-label="Main navigation">
      <div className="sidebar-brand">
        <div className="brand-mark" aria-hidden="true">
          <Scissors size={20} />
        </div>
        <div className="sidebar-text">
          <div className="brand-name">Vantora</div>
          <div className="brand-tagline">Long video → short clips</div>
        </div>
      </div>

      <nav className="sidebar-nav">
        {NAV_ENTRIES.map((entry) => {
          const Icon = ICONS[entry.id];
          const isActive = active?.id === entry.id;
          return (
            <Link
              key={entry.id}
              to={entry.path}
              className={isActive ? "nav-entry nav-entry-active" : "nav-entry"}
              aria-current={isActive ? "page" : undefined}
              aria-label={collapsed ? `${entry.label} — ${entry.description}` : undefined}
              data-nav={entry.id}
            >
              <Icon size={20} className="nav-icon" aria-hidden="true" />
              <span className="sidebar-text">
                <span className="nav-label">{entry.label}</span>
                <span className="nav-description">{entry.description}</span>
              </span>
              {collapsed && (
                <span className="nav-tooltip" role="tooltip">
                  <span className="nav-label">{entry.label}</span>
                  <span className="nav-description">{entry.description}</span>
                </span>
              )}
            </Link>
          );
        })}
      </nav>

      <button
        type="button"
        className="sidebar-toggle"
        onClick={toggle}
        aria-expanded={!collapsed}
        aria-label={collapsed ? "Expand sidebar" : "Collapse"}
        title={collapsed ? "Expand sidebar" : undefined}
      >
        {collapsed ? <PanelLeftOpen size={18} aria-hidden="true" /> : <PanelLeftClose size={18} aria-hidden="true" />}
        <span className="sidebar-text">Collapse</span>
      </button>
    </aside>
  );
}
