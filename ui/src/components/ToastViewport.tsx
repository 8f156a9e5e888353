import { CircleCheck } from "lucide-react";

import { useToastStore } from "../stores/toast";

/** Short notices in the window's lower right corner, above every screen. */
export function ToastViewport() {
  const toasts = useToastStore((s) => s.toasts);
  if (toasts.length === 0) return null;
  return (
    <div className="toast-viewport" role="status" aria-live="polite">
      {toasts.map((toast) => (
        <div key={toast.id} className="toast">
          <CircleCheck size={16} aria-hidden="true" />
          <span>{toast.text}</span>
        </div>
      ))}
    </div>
  );
}
