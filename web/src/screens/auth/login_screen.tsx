// "/login": the sign-in form, the version, account creation, the environment switch of a
// development build, the What's New notice and, when the session ended, its notice.
import { useEffect, useState } from "react";
import { useSearchParams } from "react-router";

import { useIsDevStore } from "../../context/auth/auth_stores";
import { track } from "../../libraries/analytics/analytics";
import { invoke } from "../../libraries/core";
import { getVersion } from "../../libraries/plugins/app";
import { About } from "../about/about_screen";
import { isDevBuild } from "../splash/update_check";
import { ExpiredSessionDialog } from "./expired_session_dialog";
import { LoginForm } from "./login_form";
import { ToggleAPI } from "./toggle_api";
import { IMAGES } from "../../components/common/images";

/** nowarn is JSON "true" or "false"; anything else, or none, counts as false. */
export function parseNowarn(value: string | null): boolean {
  try {
    return JSON.parse(value ?? "false") === true;
  } catch {
    return false;
  }
}

export function LoginScreen() {
  const [query] = useSearchParams();
  const nowarn = parseNowarn(query.get("nowarn"));
  const [dev, setDev] = useState(false);
  const [version, setVersion] = useState("");

  useEffect(() => {
    track("Sign In");
    track("login_screen_viewed", { "Entry Point": "App_Launch" });
    invoke<number>("get_is_uat").then(
      (v) => useIsDevStore.getState().setIsDev(Number(v) || 0),
      (e) => console.error("[login] get_is_uat", e),
    );
    isDevBuild().then(setDev, () => setDev(false));
    getVersion().then(setVersion, () => undefined);
  }, []);

  const createAccount = () => {
    track("create_account_clicked", { "Entry Point": "Login_Screen" });
    invoke<void>("open_registration_page").catch((e) => console.error("[login] open_registration_page", e));
  };

  return (
    <section data-screen="LoginScreen" style={{ minHeight: "calc(100vh - 40px)", display: "flex", flexDirection: "column" }}>
      <div style={{ flex: 1, display: "flex", position: "relative" }}>
        <div style={{ flex: 1, minWidth: 700, display: "flex", alignItems: "center", justifyContent: "center", padding: 32 }}>
          <LoginForm />
        </div>
        <img src={IMAGES["kovra-icon-auth-screen"]} alt="" style={{ height: "100%", objectFit: "contain" }} />
        <p style={{ position: "absolute", bottom: 4, left: 0, right: 0, textAlign: "center", fontSize: 12, fontWeight: 700, margin: 0 }}>
          Version {version}
        </p>
      </div>
      <div style={{ height: 56, display: "flex", alignItems: "center", justifyContent: "center", position: "relative", gap: 8 }}>
        <span>Don’t have an account?</span>
        <button type="button" className="kp-login-create" onClick={createAccount}>
          Create Account
        </button>
        {dev && (
          <div style={{ position: "absolute", right: 16 }}>
            <ToggleAPI />
          </div>
        )}
      </div>
      <About />
      <ExpiredSessionDialog open={!nowarn} />
    </section>
  );
}
