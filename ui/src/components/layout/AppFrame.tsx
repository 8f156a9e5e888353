import { useEffect } from "react";
import { Outlet } from "react-router";

import { ToastViewport } from "../ToastViewport";
import { Header } from "./Header";
import { ShortsBannerSlot } from "./ShortsBannerSlot";
import { Sidebar } from "./Sidebar";

/** Files dragged over the window must never make the page navigate to them; drop zones take
 * the dropped paths from the window's "window-file-drop" event instead. */
function useNoFileNavigation() {
  useEffect(() => {
    const stop = (e: DragEvent) => {
      if (e.dataTransfer?.types.includes("Files")) e.preventDefault();
    };
    window.addEventListener("dragover", stop);
    window.addEventListener("drop", stop);
    return () => {
      window.removeEventListener("dragover", stop);
      window.removeEventListener("drop", stop);
    };
  }, []);
}

/** Sidebar, header, shorts banner, and the current screen below them. */
export function AppFrame() {
  useNoFileNavigation();
  return (
    <div className="frame">
      <Sidebar />
      <div className="frame-main">
        <Header />
        <ShortsBannerSlot />
        <main className="frame-content">
          <Outlet />
        </main>
      </div>
      <ToastViewport />
    </div>
  );
}
