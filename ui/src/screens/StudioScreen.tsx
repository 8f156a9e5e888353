import { Clapperboard } from "lucide-react";

import { PageHeader } from "../components/PageHeader";
import { EmptyState } from "../components/states/StateViews";

const DESCRIPTION = "Pick your style, then generate shorts from the full video";

export function StudioScreen() {
  return (
    <>
      <PageHeader title="Shorts Studio" description={DESCRIPTION} />
      <EmptyState icon={Clapperboard} title="Shorts Studio" description={DESCRIPTION} />
    </>
  );
}
