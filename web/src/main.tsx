import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { App } from "./app/app";
import { ConfirmProvider } from "./components/common/confirm";
import { AuthProvider } from "./context/auth/auth_provider";
import { initAnalytics } from "./libraries/analytics/analytics";
import { ANALYTICS_TOKENS } from "./libraries/config";
import { bridgeConsoleLog } from "./libraries/console_bridge";
import "./index.css";

bridgeConsoleLog();
initAnalytics(ANALYTICS_TOKENS.production);

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AuthProvider>
        <ConfirmProvider useDialog>
          <App />
        </ConfirmProvider>
      </AuthProvider>
    </StrictMode>,
  );
}
