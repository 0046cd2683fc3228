import { Component, type ReactNode } from "react";
import { recordError } from "../diagnostics/error_log";
import { logError } from "../../base/log/sanitize";
import { ErrorScreen } from "./error_screen";

interface State {
  failed: boolean;
  error: unknown;
}

/** When rendering any part of the interface fails, the whole interface becomes the error screen. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false, error: undefined };

  static getDerivedStateFromError(error: unknown): State {
    return { failed: true, error };
  }

  componentDidCatch(error: unknown): void {
    const message = error instanceof Error && error.message ? error.message : "render-boundary";
    recordError(error, message, "render-boundary");
    logError("[QEL] Uncaught rendering exception:", error);
  }

  render(): ReactNode {
    return this.state.failed ? <ErrorScreen error={this.state.error} /> : this.props.children;
  }
}
