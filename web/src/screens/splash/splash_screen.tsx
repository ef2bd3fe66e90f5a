// Stands in for the splash screen (update check, window size) until it is built: after start-up
// it goes to the sign-in without the session-ended notice.
import { useEffect } from "react";
import { useNavigate } from "react-router";

export function SplashScreen() {
  const navigate = useNavigate();
  useEffect(() => {
    navigate("/login?nowarn=true", { replace: true });
  }, [navigate]);
  return <section data-screen="SplashScreen" style={{ minHeight: "100vh", background: "#121212" }} />;
}
