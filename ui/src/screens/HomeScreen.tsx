import { Upload } from "lucide-react";

import { PageHeader } from "../components/PageHeader";
import { EmptyState } from "../components/states/StateViews";

const DESCRIPTION = "Turn long videos into short-form clips — processed on your computer";

export function HomeScreen() {
  return (
    <>
      <PageHeader title="Home" description={DESCRIPTION} badge="Clip Studio" />
      <EmptyState icon={Upload} title="Home" description={DESCRIPTION} />
    </>
  );
}
