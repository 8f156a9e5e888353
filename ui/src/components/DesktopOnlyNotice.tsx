import { MonitorSmartphone } from "lucide-react";

/** What an ordinary browser tab shows instead of the application. */
export function DesktopOnlyNotice() {
  return (
    <main className="desktop-notice">
      <div className="desktop-notice-card">
        <div className="state-icon">
          <MonitorSmartphone size={28} aria-hidden="true" />
        </div>
        <h1>Vantora is a desktop app</h1>
        <p>This URL is only used internally by the desktop app. Close this browser tab — do not use Vantora in Chrome, Edge, or Firefox.</p>
        <div className="desktop-notice-box">
          <strong>To open Vantora on your PC</strong>
          <ol>
            <li>Open Vantora from your desktop shortcut or the Start menu</li>
            <li>Wait for the native app window to appear</li>
          </ol>
        </div>
        <p className="desktop-notice-note">Vantora is a desktop application — it does not run in a web browser.</p>
      </div>
    </main>
  );
}
