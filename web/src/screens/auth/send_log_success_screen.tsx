// "/send-log-success": the end of the log-sending flow.
import { useNavigate } from "react-router";

export function SendLogSuccessScreen() {
  const navigate = useNavigate();
  return (
    <section data-screen="SendLogSuccessScreen" style={{ display: "flex", flexDirection: "column", alignItems: "center", gap: 12, paddingTop: 48 }}>
      <h1 style={{ color: "#F58220", fontSize: 20 }}>Call Kovra+</h1>
      <div aria-hidden="true" style={{ color: "#00A807", fontSize: 48 }}>
        ✓
      </div>
      <p>Terimakasih menggunakan Call Kovra+</p>
      <p>Akun anda siap digunakan. Silahkan login kembali untuk melanjutkan</p>
      <button type="button" onClick={() => navigate("/login?nowarn=true")} style={{ border: "1px solid #F58220", color: "#F58220", background: "transparent" }}>
        Ok
      </button>
    </section>
  );
}
