import type { ReactNode } from "react";

export interface PageHeaderProps {
  title: string;
  description?: string;
  badge?: string;
  actions?: ReactNode;
}

/** A screen's own title block, under the frame's header. */
export function PageHeader({ title, description, badge, actions }: PageHeaderProps) {
  return (
    <div className="page-header">
      <div>
        <div className="page-title-row">
          <h1 className="page-title">{title}</h1>
          {badge && <span className="badge badge-accent">{badge}</span>}
        </div>
        {description && <p className="page-description">{description}</p>}
      </div>
      {actions && <div className="page-actions">{actions}</div>}
    </div>
  );
}
