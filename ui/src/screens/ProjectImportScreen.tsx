import { FolderOpen } from "lucide-react";

import { PageHeader } from "../components/PageHeader";
import { EmptyState } from "../components/states/StateViews";

const DESCRIPTION = "Add source videos to your project";

export function ProjectImportScreen() {
  return (
    <>
      <PageHeader title="Import Videos" description={DESCRIPTION} />
      <EmptyState icon={FolderOpen} title="Import Videos" description={DESCRIPTION} />
    </>
  );
}
