// "/auth/device": one dialog per device case of the sign-in answer. Every case but
// "NOT_IMPLEMENTED" (whose sign-in already succeeded) ends in a sign-out.
import { useEffect, useEffectEvent, useRef, useState, type ReactNode } from "react";
import { useNavigate, useSearchParams } from "react-router";
import { toast } from "sonner";

import { useAuth, useCoreEvent } from "../../context/auth/auth_provider";
import { useCountdown } from "../../libraries/hooks/use_countdown";
import { ownMessage } from "../../libraries/request_error";
import { retryRegisterDevice } from "../../libraries/commands.generated";

export const TRUSTED_DEVICE_ACTION = { APPROVE: "APPROVE", DENY: "DENY" } as const;
const DEVICE_PARAMS = ["device_status", "device_model", "username", "countdown"];

/** HH:MM:SS of the hours, minutes and seconds parts; whole days are not shown. */
export function formatRemaining(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(Math.floor(total / 3600) % 24)}:${two(Math.floor(total / 60) % 60)}:${two(total % 60)}`;
}

function DeviceDialog(props: { title: string; headline: string; text: string; button?: ReactNode; onClose?: () => void }) {
  return (
    <div role="dialog" aria-label={props.title} style={{ maxWidth: 380, minHeight: 264, width: "100%", background: "#1E1E1E", display: "flex", flexDirection: "column" }}>
      <div style={{ height: 28, background: "#2B2B2B", display: "flex", alignItems: "center", padding: "0 8px", fontSize: 12 }}>
        <span style={{ flex: 1 }}>{props.title}</span>
        {props.onClose && (
          <button type="button" aria-label="close" onClick={props.onClose}>
            x
          </button>
        )}
      </div>
      <div style={{ flex: 1, display: "flex", flexDirection: "column", alignItems: "center", gap: 8, padding: 16 }}>
        <div style={{ width: 50, height: 50, borderRadius: 25, background: "#fff" }} />
        <h2 style={{ color: "#FFD420", fontSize: 16, margin: 0 }}>{props.headline}</h2>
        <p style={{ color: "#fff", fontSize: 12, textAlign: "center", maxWidth: 300, margin: 0 }}>{props.text}</p>
      </div>
      <div style={{ padding: 12 }}>{props.button}</div>
    </div>
  );
}

const fullButton = { width: "100%", background: "#F58220", color: "#fff", border: 0, height: 32 } as const;

function RegisterDialog({ username, model, close }: { username: string; model: string; close: () => void }) {
  const [countdown, setCountdown] = useCountdown();
  const [sending, setSending] = useState(false);

  useCoreEvent<{ action?: string } | null>("RefreshTrustedDevice", (payload) => {
    const action = payload?.action;
    if (!action) return;
    if (action === TRUSTED_DEVICE_ACTION.APPROVE) {
      toast.success("Permintaan verifikasi anda disetujui!, Mohon Login kembali di perangkat ini.");
    } else if (action === TRUSTED_DEVICE_ACTION.DENY) {
      toast.error("Permintaan verifikasi anda ditolak!");
    }
    setTimeout(close, 1000);
  });

  const resend = async () => {
    if (countdown > 0) {
      toast.error(`Tunggu ${countdown} detik sebelum mengirim permintaan lagi`);
      return;
    }
    setSending(true);
    try {
      const answer = await retryRegisterDevice<{ data?: { additional_data?: { countdown?: number } } }>(username);
      toast.success("Permintaan verifikasi telah dikirim ulang!");
      const seconds = Number(answer?.data?.additional_data?.countdown) / 1000;
      setCountdown(Number.isFinite(seconds) && seconds > 0 ? Math.round(seconds) : 15);
    } catch (e) {
      const text = ownMessage(e);
      toast.error(text.toLowerCase().includes("unauthorized") ? "Sesi kamu di perangkat ini telah berakhir, silahkan login kembali!" : text);
      setTimeout(close, 1500);
    } finally {
      setSending(false);
    }
  };

  return (
    <DeviceDialog
      title="Verifikasi Perangkat"
      headline={`Cek ${model} Kamu`}
      text={`Tekan "Konfirmasi" pada perangkat ${model} kamu untuk melakukan verifikasi. Kamu perlu login aplikasi pada perangkat untuk menerima notifikasi verifikasi ini.`}
      onClose={close}
      button={
        <button type="button" style={fullButton} disabled={sending || countdown > 0} onClick={resend}>
          {sending ? "Mengirim..." : "Kirim Ulang Permintaan Verifikasi"}
        </button>
      }
    />
  );
}

function RetryLimitDialog({ countdown, tick, close }: { countdown: number; tick: () => void; close: () => void }) {
  const timeUp = useEffectEvent(close);
  const second = useEffectEvent(tick);
  useEffect(() => {
    if (countdown <= 0) {
      timeUp();
      return;
    }
    const t = setTimeout(() => second(), 1000);
    return () => clearTimeout(t);
  }, [countdown]);
  return (
    <DeviceDialog
      title="Batas Limit Perangkat"
      headline="Verifikasi Gagal"
      text={`Kamu telah melampaui batas percobaan verifikasi, silakan coba lagi dalam ${formatRemaining(countdown)}`}
      button={
        <button type="button" style={fullButton} onClick={close}>
          Saya Mengerti
        </button>
      }
    />
  );
}

export function DeviceScreen() {
  const [query, setQuery] = useSearchParams();
  const navigate = useNavigate();
  const { logout } = useAuth();
  const status = query.get("device_status") ?? "";
  const closing = useRef(false);

  const close = () => {
    if (closing.current) return;
    closing.current = true;
    if (status === "NOT_IMPLEMENTED") {
      navigate("/stock", { replace: true });
      return;
    }
    setQuery(
      (q) => {
        const next = new URLSearchParams(q);
        for (const p of DEVICE_PARAMS) next.delete(p);
        return next;
      },
      { replace: true },
    );
    logout(true).catch(() => {
      closing.current = false;
    });
  };

  const countdownParam = Number(query.get("countdown"));
  const countdown = Number.isFinite(countdownParam) ? countdownParam : 0;
  const tick = () =>
    setQuery(
      (q) => {
        const next = new URLSearchParams(q);
        next.set("countdown", String(countdown - 1000));
        return next;
      },
      { replace: true },
    );

  const understood = (
    <button type="button" style={fullButton} onClick={close}>
      Saya Mengerti
    </button>
  );
  let dialog: ReactNode = null;
  if (status === "NOT_IMPLEMENTED") {
    dialog = (
      <DeviceDialog
        title="Trusted Device"
        headline="Aktifkan Trusted Device"
        text="Kamu belum mengatur Trusted Device. Silakan login melalui aplikasi KOVRA+ mobile untuk mengaktifkannya dan menghindari verifikasi berulang."
        button={understood}
      />
    );
  } else if (status === "REGISTER") {
    dialog = <RegisterDialog username={query.get("username") ?? ""} model={query.get("device_model") ?? ""} close={close} />;
  } else if (status === "LIMIT_REGISTER_RETRY") {
    dialog = <RetryLimitDialog countdown={countdown} tick={tick} close={close} />;
  } else if (status === "LIMIT_DEVICES") {
    dialog = (
      <DeviceDialog
        title="Perangkat Terdaftar Penuh"
        headline="Perangkat Terdaftar Sudah Penuh"
        text="Kuota perangkat terdaftar kamu sudah penuh. Silakan login ke Trusted Device kamu dan hapus salah satu perangkat terdaftar untuk mendaftarkan perangkat baru."
        button={understood}
      />
    );
  }

  return (
    <section data-screen="DeviceScreen">
      {status && (
        <div data-testid="device-layer" style={{ position: "fixed", inset: 0, background: "#000", display: "flex", alignItems: "center", justifyContent: "center", zIndex: 1000 }}>
          {dialog}
        </div>
      )}
    </section>
  );
}
