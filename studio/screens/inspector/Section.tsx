import type { ReactNode } from 'react';

/** One titled block of a tab, with an optional short hint at the right of the title. */
export function Section({
  title,
  hint,
  action,
  children,
}: {
  title: string;
  hint?: string;
  action?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="inspector-section" aria-label={title}>
      <div className="inspector-section-head">
        <h3>{title}</h3>
        {hint && <span className="inspector-hint">{hint}</span>}
        {action}
      </div>
      {children}
    </section>
  );
}
