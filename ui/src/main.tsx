import "./styles.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";

import { App } from "./App";
import { forgetLaunchToken, hasBridge } from "./bridge/client";
import { DesktopOnlyNotice } from "./components/DesktopOnlyNotice";
import { installCaptionFonts } from "./lib/captionFonts";
import { projectLifecycle } from "./stores/projectLifecycle";
import { shortsJobStore } from "./stores/shortsJob";

const container = document.getElementById("root");
if (!container) throw new Error("index.html has no #root element");
const root = createRoot(container);

if (hasBridge()) {
  forgetLaunchToken();
  installCaptionFonts();
  // Deleting the project that owns the running shorts job resets that job (for the page's life).
  projectLifecycle.subscribeProjectDeleted((projectId) => shortsJobStore.getState().resetIfProject(projectId));
  root.render(
    <StrictMode>
      <BrowserRouter>
        <App />
      </BrowserRouter>
    </StrictMode>,
  );
} else {
  root.render(<DesktopOnlyNotice />);
}
