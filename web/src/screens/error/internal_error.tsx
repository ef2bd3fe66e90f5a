import { Component, type ErrorInfo, type ReactNode } from "react";
import { useNavigate } from "react-router";

import { useConfirm } from "../../components/common/confirm";
import { invoke } from "../../libraries/core";
import { relaunch } from "../../libraries/plugins/process";
import { clearAllBrowsingData } from "../../libraries/plugins/webview";

export function InternalError({ error }: { error?: unknown }) {
  const navigate = useNavigate();
  const confirm = useConfirm();
  void error;

  const reset = async () => {
    const ok = await confirm({
      title: "Reset aplikasi",
      message: "Apakah anda yakin untuk mengatur ulang aplikasi?",
      confirmText: "Ya, lanjutkan",
      cancelText: "Batal",
      width: 260,
    });
    if (!ok) return;
    try {
      await clearAllBrowsingData();
      await invoke<void>("remove_app_db");
      await relaunch();
    } catch (e) {
      console.error("Failed to reset application database", e);
    }
  };

  return (
    <div role="alert" style={{ minHeight: "100vh", display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", gap: 12, background: "#121212" }}>
      <h1 style={{ fontSize: 20, margin: 0 }}>Internal application error</h1>
      <p style={{ margin: 0, fontSize: 13 }}>Terjadi kesalahan, silahkan muat ulang halaman.</p>
      <button type="button" onClick={() => navigate("/stock")} style={{ background: "#F47D20", color: "#fff", border: 0, borderRadius: 4, padding: "8px 24px", fontWeight: 600, cursor: "pointer" }}>
        RELOAD
      </button>
      <button type="button" onClick={reset} style={{ background: "transparent", color: "#E0342B", border: 0, cursor: "pointer" }}>
        Reset aplikasi
      </button>
    </div>
  );
}

/** Shows the internal error screen in place of a screen that throws while it loads or renders. */
export class RouteErrorBoundary extends Component<{ children?: ReactNode }, { error: unknown; failed: boolean }> {
  state = { error: undefined as unknown, failed: false };

  static getDerivedStateFromError(error: unknown) {
    return { error, failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("INTERNAL_ERROR", error, info.componentStack);
  }

  render() {
    return this.state.failed ? <InternalError error={this.state.error} /> : this.props.children;
  }
}
