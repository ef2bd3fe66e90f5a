// A widget that throws while drawing shows its own error state with a retry; its frame, the other
// widgets and the workspace go on. One boundary sits around each widget on the canvas (for a kind
// that fails before it draws its frame, or whose module fails to load) and one inside each frame's
// body (for content that fails under a drawn frame).
import { Component, type ErrorInfo, type ReactNode } from "react";

import { DataStateWrapper } from "../common/data_state_wrapper";

export const WIDGET_ERROR_TEXT = "This widget stopped working.";

interface BoundaryProps {
  /** Names the widget in the log line. */
  widgetId: string;
  /** What shows in place of the children after they threw; `retry` draws them anew. */
  fallback(retry: () => void): ReactNode;
  children?: ReactNode;
}

interface BoundaryState {
  failed: boolean;
  /** Counts the retries: a new key gives the children fresh state. */
  attempt: number;
}

export class WidgetBoundary extends Component<BoundaryProps, BoundaryState> {
  state: BoundaryState = { failed: false, attempt: 0 };

  static getDerivedStateFromError(): Partial<BoundaryState> {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`[widget] ${this.props.widgetId} failed`, error, info.componentStack);
  }

  private readonly retry = () => this.setState((s) => ({ failed: false, attempt: s.attempt + 1 }));

  render(): ReactNode {
    if (this.state.failed) return this.props.fallback(this.retry);
    return <WidgetAttempt key={this.state.attempt}>{this.props.children}</WidgetAttempt>;
  }
}

function WidgetAttempt({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}

/** The error state of a widget's body. */
export function WidgetError({ onRetry }: { onRetry(): void }) {
  return (
    <div className="kp-widget-error" data-testid="widget-error">
      <DataStateWrapper isEmpty error={WIDGET_ERROR_TEXT} onRetry={onRetry} />
    </div>
  );
}
