import { AlertTriangle, Inbox, LoaderCircle, X, type LucideIcon } from "lucide-react";

export const ERROR_STATE_DEFAULTS = {
  title: "Something went wrong",
  description: "We couldn't load this content. Please try again.",
  retryLabel: "Try again",
} as const;

export const LOADING_STATE_DEFAULTS = {
  title: "Loading",
  description: "Please wait while we fetch your data…",
} as const;

export interface StateAction {
  label: string;
  onClick: () => void;
}

export interface EmptyStateProps {
  icon?: LucideIcon;
  title: string;
  description: string;
  action?: StateAction;
}

/** Nothing to show yet: an icon, a title, a description and at most one action. */
export function EmptyState({ icon: Icon = Inbox, title, description, action }: EmptyStateProps) {
  return (
    <section className="state-view" aria-label={title}>
      <div className="state-icon">
        <Icon size={28} aria-hidden="true" />
      </div>
      <h2 className="state-title">{title}</h2>
      <p className="state-description">{description}</p>
      {action && (
        <button type="button" className="button button-primary" onClick={action.onClick}>
          {action.label}
        </button>
      )}
    </section>
  );
}

export interface ErrorStateProps {
  title?: string;
  description?: string;
  onRetry?: () => void;
}

/** A load that failed, with a "Try again" button when the caller can retry. */
export function ErrorState({
  title = ERROR_STATE_DEFAULTS.title,
  description = ERROR_STATE_DEFAULTS.description,
  onRetry,
}: ErrorStateProps) {
  return (
    <section className="state-view state-error" role="alert" aria-label={title}>
      <div className="state-icon">
        <AlertTriangle size={28} aria-hidden="true" />
      </div>
      <h2 className="state-title">{title}</h2>
      <p className="state-description">{description}</p>
      {onRetry && (
        <button type="button" className="button" onClick={onRetry}>
          {ERROR_STATE_DEFAULTS.retryLabel}
        </button>
      )}
    </section>
  );
}

export interface LoadingStateProps {
  title?: string;
  description?: string;
}

export function LoadingState({ title = LOADING_STATE_DEFAULTS.title, description = LOADING_STATE_DEFAULTS.description }: LoadingStateProps) {
  return (
    <section className="state-view" aria-busy="true" aria-label={title}>
      <div className="state-icon">
        <LoaderCircle size={28} className="spin" aria-hidden="true" />
      </div>
      <h2 className="state-title">{title}</h2>
      <p className="state-description">{description}</p>
    </section>
  );
}

export interface ErrorBannerProps {
  message: string;
  onDismiss: () => void;
}

/** An error above the content it concerns; "Dismiss" removes it. */
export function ErrorBanner({ message, onDismiss }: ErrorBannerProps) {
  return (
    <div className="error-banner" role="alert">
      <AlertTriangle size={18} aria-hidden="true" />
      <span className="error-banner-text">{message}</span>
      <button type="button" className="button button-ghost button-small" onClick={onDismiss}>
        <X size={14} aria-hidden="true" />
        Dismiss
      </button>
    </div>
  );
}
