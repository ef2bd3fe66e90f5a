import type { ReactNode } from "react";

import { LoadingSpinner } from "./loading";

export interface DataStateWrapperProps {
  loading?: boolean;
  error?: string | null;
  isEmpty?: boolean;
  emptyMessage?: ReactNode;
  onRetry?: () => void;
  children?: ReactNode;
}

/** Loading, failure and no-data states around content; data already shown stays while refreshing. */
export function DataStateWrapper({ loading, error, isEmpty, emptyMessage, onRetry, children }: DataStateWrapperProps) {
  const centred = { display: "flex", flexDirection: "column" as const, alignItems: "center", justifyContent: "center", gap: 8, height: "100%", fontSize: 12 };
  if (loading && isEmpty) {
    return (
      <div style={centred}>
        <LoadingSpinner />
      </div>
    );
  }
  if (error && isEmpty) {
    return (
      <div style={centred} role="alert">
        <span>{error}</span>
        <button type="button" className="kp-icon-button" onClick={onRetry}>
          Retry
        </button>
      </div>
    );
  }
  if (isEmpty) return <div style={centred}>{emptyMessage}</div>;
  return <>{children}</>;
}
