import "./styles.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";

import { App } from "./App";
import { forgetLaunchToken, hasBridge } from "./bridge/client";
import { DesktopOnlyNotice } from "./components/DesktopOnlyNotice";

const container = document.getElementById("root");
if (!container) throw new Error("index.html has no #root element");
const root = createRoot(container);

if (hasBridge()) {
  forgetLaunchToken();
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
