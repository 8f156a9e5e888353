import { CircleHelp } from "lucide-react";
import { useNavigate } from "react-router";

import { EmptyState } from "../components/states/StateViews";

export function NotFoundScreen() {
  const navigate = useNavigate();
  return (
    <EmptyState
      icon={CircleHelp}
      title="Page not found"
      description="This address is not a screen of Vantora."
      action={{ label: "Go to Home", onClick: () => void navigate("/") }}
    />
  );
}
