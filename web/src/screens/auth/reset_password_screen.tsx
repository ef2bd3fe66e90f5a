// "/reset-password/:userId/:countdowntime": the reset form in a box; its x goes back a step.
import { useNavigate, useParams } from "react-router";

import { ResetPasswordForm } from "../../components/auth/reset_password_form";

export function ResetPasswordScreen() {
  const params = useParams();
  const navigate = useNavigate();
  const countdown = Number(params.countdowntime);
  return (
    <section data-screen="ResetPasswordScreen" data-params={JSON.stringify(params)} style={{ display: "flex", justifyContent: "center", paddingTop: 32 }}>
      <div style={{ width: "100%", maxWidth: 448, background: "#1E1E1E" }}>
        <div style={{ height: 28, display: "flex", alignItems: "center", padding: "0 8px", background: "#2B2B2B" }}>
          <span style={{ flex: 1, fontSize: 12 }}>Reset Password</span>
          <button type="button" aria-label="close" onClick={() => navigate("/forgot-password")}>
            x
          </button>
        </div>
        <ResetPasswordForm userId={params.userId ?? ""} countdown={Number.isFinite(countdown) ? countdown : 0} />
      </div>
    </section>
  );
}
