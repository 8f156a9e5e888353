import { FolderKanban } from "lucide-react";

import { PageHeader } from "../components/PageHeader";
import { EmptyState } from "../components/states/StateViews";

const DESCRIPTION = "Manage your local video clip projects";

export function ProjectsScreen() {
  return (
    <>
      <PageHeader title="Projects" description={DESCRIPTION} />
      <EmptyState icon={FolderKanban} title="Projects" description={DESCRIPTION} />
    </>
  );
}
