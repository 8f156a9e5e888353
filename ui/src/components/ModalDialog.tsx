import { X } from "lucide-react";
import { useEffect, useId, useRef, type FormEvent, type ReactNode } from "react";

import { useModalFocus } from "./useModalFocus";

export interface ModalDialogProps {
  title: string;
  description?: ReactNode;
  /** Called on Escape, the close button and a click beside the dialog (not while busy). */
  onClose: () => void;
  /** Makes the body a form: Enter in a field submits. */
  onSubmit?: () => void;
  busy?: boolean;
  /** Shown inside the dialog, above the buttons. */
  error?: string | null;
  children?: ReactNode;
  footer: ReactNode;
  tone?: "default" | "danger";
}

/**
 * A modal over the screen. Focus moves into it on opening (the first field, else the first
 * button), Tab stays inside it, and returns to where it was when it closes.
 */
export function ModalDialog({ title, description, onClose, onSubmit, busy = false, error, children, footer, tone = "default" }: ModalDialogProps) {
  const titleId = useId();
  const descriptionId = useId();
  const panel = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const busyRef = useRef(busy);
  busyRef.current = busy;

  useModalFocus(panel, (node) => {
    const field = node.querySelector<HTMLElement>("input, textarea, select");
    if (field instanceof HTMLInputElement) queueMicrotask(() => field.select());
    return field ?? node.querySelector<HTMLElement>(".modal-footer button");
  });

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !busyRef.current) {
        e.stopPropagation();
        closeRef.current();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!busy) onSubmit?.();
  };

  const body = (
    <>
      <div className="modal-head">
        <h2 className="modal-title" id={titleId}>
          {title}
        </h2>
        <button type="button" className="icon-button" aria-label="Close" onClick={onClose} disabled={busy}>
          <X size={16} aria-hidden="true" />
        </button>
      </div>
      {description && (
        <p className="modal-description" id={descriptionId}>
          {description}
        </p>
      )}
      {children && <div className="modal-body">{children}</div>}
      {error && (
        <p className="modal-error" role="alert">
          {error}
        </p>
      )}
      <div className="modal-footer">{footer}</div>
    </>
  );

  return (
    <div
      className="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && !busy) onClose();
      }}
    >
      <div
        ref={panel}
        className={tone === "danger" ? "modal modal-danger" : "modal"}
        role="dialog"
        aria-modal="true"
        tabIndex={-1}
        aria-labelledby={titleId}
        aria-describedby={description ? descriptionId : undefined}
        aria-busy={busy}
      >
        {onSubmit ? <form onSubmit={submit}>{body}</form> : body}
      </div>
    </div>
  );
}
