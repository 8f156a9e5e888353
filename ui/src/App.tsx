import { Route, Routes } from "react-router";

import { AppFrame } from "./components/layout/AppFrame";
import { HomeScreen } from "./screens/HomeScreen";
import { NotFoundScreen } from "./screens/NotFoundScreen";
import { ProjectImportScreen } from "./screens/ProjectImportScreen";
import { ProjectsScreen } from "./screens/ProjectsScreen";
import { StudioScreen } from "./screens/StudioScreen";

// Routes, all inside the frame:
// "/" Home; "/studio" Shorts Studio (query keys `projectId`, `videoId`); "/projects" Projects; "/projects/{id}/import" its import.
export function App() {
  return (
    <Routes>
      <Route element={<AppFrame />}>
        <Route index element={<HomeScreen />} />
        <Route path="studio" element={<StudioScreen />} />
        <Route path="projects" element={<ProjectsScreen />} />
        <Route path="projects/:projectId/import" element={<ProjectImportScreen />} />
        <Route path="*" element={<NotFoundScreen />} />
      </Route>
    </Routes>
  );
}
