// The catalogue first: shared code reads it as it loads.
import "./app/catalogue";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { App } from "./app/app";
import { ConfirmProvider } from "./components/common/confirm";
import { AppServicesProvider } from "./context/app_services";
import { AuthProvider } from "./context/auth/auth_provider";
import { registerWorkspaceSessionTasks } from "./context/workspace/workspace";
import { initAnalytics } from "./libraries/analytics/analytics";
import { ANALYTICS_TOKENS } from "./libraries/config";
import { bridgeConsoleLog } from "./libraries/console_bridge";
import { updateActiveWidget } from "./components/widget/widget_opener";
import "./index.css";

bridgeConsoleLog();
initAnalytics(ANALYTICS_TOKENS.production);
registerWorkspaceSessionTasks();

// The shortcuts and the PIN form open widgets through the page's one opener.
const WIDGET_SERVICES = { updateActiveWidget };

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AuthProvider>
        <ConfirmProvider useDialog>
          <AppServicesProvider value={WIDGET_SERVICES}>
            <App />
          </AppServicesProvider>
        </ConfirmProvider>
      </AuthProvider>
    </StrictMode>,
  );
}
