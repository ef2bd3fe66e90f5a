import { useEffect } from "react";
import { useNavigate } from "react-router";

import { TitleBar } from "../../components/common/title_bar";

export function NotFoundScreen() {
  const navigate = useNavigate();
  useEffect(() => {
    navigate("/login?nowarn=true");
  }, [navigate]);
  return (
    <div style={{ minHeight: "100vh", display: "flex", flexDirection: "column", background: "#121212" }}>
      <TitleBar />
      <div style={{ flex: 1, display: "flex", alignItems: "center", justifyContent: "center" }}>
        <h1 style={{ fontSize: 20 }}>Not found</h1>
      </div>
    </div>
  );
}
