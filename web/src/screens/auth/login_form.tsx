// The sign-in form: user name and password, saved user names, the update check before every
// request, and the sorting of every failure into the text the user sees.
import { zodResolver } from "@hookform/resolvers/zod";
import { useEffect, useEffectEvent, useRef, useState } from "react";
import { useForm } from "react-hook-form";
import { useNavigate } from "react-router";
import { toast } from "sonner";
import { z } from "zod";

import { Icon } from "../../components/common/icons";
import { LoadingSpinner } from "../../components/common/loading";
import { useConfirm } from "../../components/common/confirm";
import { useAuth } from "../../context/auth/auth_provider";
import { runSignInLoads, TRUSTED_DEVICE_STATUS } from "../../context/auth/auth_store";
import { useLoginStore } from "../../context/auth/auth_stores";
import { track } from "../../libraries/analytics/analytics";
import { sendLogEvent } from "../../libraries/analytics/firebase";
import { ownMessage } from "../../libraries/request_error";
import { handleUpdates } from "../splash/update_check";
import { otpCountdownSeconds, otpFailureText, OTP_SENT_TEXT, sendOtp } from "../../components/auth/otp";
import { IMAGES } from "../../components/common/images";
import "../../components/forms/forms.css";
import "./auth.css";

export const loginSchema = z.object({
  username: z.string().min(1, "Username is required"),
  password: z.string().min(1, "Password is required"),
  remember: z.boolean().optional().default(false),
});

type LoginValues = z.input<typeof loginSchema>;

export const PASSWORD_EXPIRED_TEXTS = [
  "Password Anda telah kedaluwarsa. Silahkan atur ulang password Anda untuk melanjutkan",
  "Silahkan atur ulang password Anda untuk melanjutkan",
];

const FAILURES_BEFORE_HINT = 1_000_000;
const noAuto = { autoComplete: "off", autoCorrect: "off", autoCapitalize: "off", spellCheck: false } as const;

export function LoginForm() {
  const { login } = useAuth();
  const confirm = useConfirm();
  const navigate = useNavigate();
  const remembered = useLoginStore((s) => s.username);
  const usernames = useLoginStore((s) => s.usernames);
  const [busy, setBusy] = useState(false);
  const [showPassword, setShowPassword] = useState(false);
  const [showSaved, setShowSaved] = useState(false);
  const [hint, setHint] = useState(false);
  const failures = useRef(0);

  const { register, handleSubmit, setValue, setFocus, formState } = useForm<LoginValues>({
    resolver: zodResolver(loginSchema),
    defaultValues: { username: remembered, password: "", remember: remembered !== "" },
  });

  // Only the first render decides where the focus starts.
  const focusFirst = useEffectEvent(() => setFocus(remembered ? "password" : "username"));
  useEffect(() => focusFirst(), []);

  async function onExpiredPassword(message: string, name: string) {
    toast.info(message, { closeButton: false });
    try {
      const answer = await sendOtp(name);
      toast.info(OTP_SENT_TEXT);
      navigate(`/reset-password/${name}/${otpCountdownSeconds(answer)}`);
    } catch (e) {
      console.error(ownMessage(e));
      toast.error(otpFailureText(e));
    }
  }

  async function onFailure(thrown: unknown, name: string) {
    if (thrown instanceof Error && thrown.message === "Error connecting to Streaming Server") {
      toast.error(thrown.message);
      return;
    }
    const before = failures.current;
    failures.current += 1;
    if (before >= FAILURES_BEFORE_HINT) {
      setHint(true);
      return;
    }
    const message = thrown instanceof Error ? thrown.message : undefined;
    if (message === "Force update") {
      await handleUpdates(confirm);
    } else if (message !== undefined && message.toLowerCase().includes("maintenance")) {
      console.warn("Services under maintenance");
      toast.error(message, { closeButton: false });
    } else if (PASSWORD_EXPIRED_TEXTS.includes(message ?? (typeof thrown === "string" ? thrown : ""))) {
      await onExpiredPassword(message ?? String(thrown), name);
    } else if (message !== undefined) {
      toast.error(message, { closeButton: false });
    } else if (typeof thrown === "string" && thrown.includes("Error making request")) {
      toast.error("no internet connection", { closeButton: true });
    } else {
      toast.error(typeof thrown === "string" ? thrown : JSON.stringify(thrown), { closeButton: true });
    }
  }

  async function onSuccess(answer: Awaited<ReturnType<typeof login>>, name: string) {
    void sendLogEvent("login");
    await runSignInLoads();
    useLoginStore.getState().addSavedUsername(name);
    if (answer.data?.device_status === TRUSTED_DEVICE_STATUS.NOT_IMPLEMENTED) {
      navigate("/auth/device?device_status=NOT_IMPLEMENTED", { replace: true });
    } else {
      navigate("/stock", { replace: true });
    }
  }

  const onSubmit = handleSubmit(async (values) => {
    const name = values.username.toLowerCase();
    setBusy(true);
    track("login_attempted", { "Login Method": "Username_Password", "Remember Me": values.remember ?? false });
    const store = useLoginStore.getState();
    store.setUsername(values.remember ? name : "");
    store.setUserId(name);
    try {
      await handleUpdates(confirm);
      const answer = await login(name, values.password);
      await onSuccess(answer, name);
    } catch (e) {
      await onFailure(e, name);
    } finally {
      setValue("password", "");
      setBusy(false);
      setTimeout(() => setFocus("username"), 0);
    }
  });

  const choose = (name: string) => {
    setValue("username", name);
    setValue("password", "");
    setShowSaved(false);
  };

  const errorStyle = { color: "#E0342B", fontSize: 11, fontStyle: "italic", margin: "2px 0 0" } as const;

  return (
    <form className="kp-login-form" onSubmit={onSubmit} noValidate>
      <img src={IMAGES["kovra-brand-logo"]} alt="Quendral" width={400} height={50} />
      <label htmlFor="login-username">Username</label>
      <div className="kp-field kp-left" style={{ position: "relative" }} onMouseEnter={() => setShowSaved(true)} onMouseLeave={() => setShowSaved(false)}>
        <input
          id="login-username"
          placeholder="e.g. quendral123"
          disabled={busy}
          {...noAuto}
          {...register("username", { onBlur: () => setShowSaved(false) })}
          onFocus={() => setShowSaved(true)}
        />
        {showSaved && (
          <div role="tooltip" className="kp-login-saved">
            {usernames.length === 0 ? (
              <span>No saved username</span>
            ) : (
              <ul style={{ listStyle: "none", margin: 0, padding: 0 }}>
                {usernames.map((u) => (
                  <li key={u}>
                    <button type="button" tabIndex={-1} onMouseDown={(e) => e.preventDefault()} onClick={() => choose(u)}>
                      {u}
                    </button>
                    <button
                      type="button"
                      title="remove"
                      tabIndex={-1}
                      className="kp-login-remove"
                      onMouseDown={(e) => e.preventDefault()}
                      onClick={() => useLoginStore.getState().deleteSavedUsername(u)}
                    >
                      x
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </div>
        )}
      </div>
      {formState.errors.username && <p style={errorStyle}>{formState.errors.username.message}</p>}
      <label htmlFor="login-password">Password</label>
      <div className="kp-field kp-left">
        <input
          id="login-password"
          type={showPassword ? "text" : "password"}
          placeholder="***********"
          disabled={busy}
          {...noAuto}
          {...register("password")}
        />
        <button type="button" className="kp-field-eye" tabIndex={-1} aria-label={showPassword ? "hide password" : "show password"} onClick={() => setShowPassword((v) => !v)}>
          <Icon name={showPassword ? "eye-slash" : "eye"} size={16} />
        </button>
      </div>
      {formState.errors.password && <p style={errorStyle}>{formState.errors.password.message}</p>}
      <label className="kp-login-remember">
        <input type="checkbox" disabled={busy} {...register("remember")} />
        Remember me
      </label>
      <a href="/forgot-password" className="kp-login-link" tabIndex={-1} onClick={(e) => { e.preventDefault(); navigate("/forgot-password"); }}>
        Forgot password?
      </a>
      <button type="submit" disabled={busy} className="kp-button-orange">
        {busy ? <LoadingSpinner size={16} /> : "Login"}
      </button>
      {hint && (
        <div role="dialog" aria-label="Success" style={{ position: "fixed", inset: 0, display: "flex", alignItems: "center", justifyContent: "center", background: "rgba(0,0,0,0.8)" }}>
          <div style={{ background: "#1E1E1E", padding: 16, textAlign: "center" }}>
            <h2>Success</h2>
            <img src={IMAGES["login-popup"]} alt="" width={120} />
            <p>
              Please check your username on <b>Kovra+</b> mobile
            </p>
            <button type="button" onClick={() => setHint(false)}>
              Ok, Got it
            </button>
          </div>
        </div>
      )}
    </form>
  );
}
