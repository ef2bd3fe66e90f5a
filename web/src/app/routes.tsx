// The route table. Every screen's code loads on demand (its own chunk); the page loader shows
// while it loads, and a screen that fails to load or render shows the internal error screen in its
// place (for a signed-in route, in place of the whole signed-in frame).
import { lazy, Suspense, type ComponentType, type LazyExoticComponent, type ReactNode } from "react";
import { Route, Routes, useLocation } from "react-router";

import { PageLoader } from "../components/common/loading";
import { RouteErrorBoundary } from "../screens/error/internal_error";

function screen<K extends string>(load: () => Promise<Record<K, ComponentType>>, name: K): LazyExoticComponent<ComponentType> {
  return lazy(() => load().then((m) => ({ default: m[name] })));
}

const Splash = screen(() => import("../screens/splash/splash_screen"), "SplashScreen");
const About = screen(() => import("../screens/about/about_screen"), "About");
const Login = screen(() => import("../screens/auth/login_screen"), "LoginScreen");
const ForgotPassword = screen(() => import("../screens/auth/forgot_password_screen"), "ForgotPasswordScreen");
const ResetPassword = screen(() => import("../screens/auth/reset_password_screen"), "ResetPasswordScreen");
const Device = screen(() => import("../screens/auth/device_screen"), "DeviceScreen");
const SendLog = screen(() => import("../screens/auth/send_log_screen"), "SendLogScreen");
const SendLogOtp = screen(() => import("../screens/auth/send_log_otp_screen"), "SendLogOtpScreen");
const SendLogSuccess = screen(() => import("../screens/auth/send_log_success_screen"), "SendLogSuccessScreen");
const Stock = screen(() => import("../screens/workspace/stock_screen"), "StockScreen");
const Mutual = screen(() => import("../screens/mutual/mutual_screen"), "MutualScreen");
const Workspace = screen(() => import("../screens/workspace/workspace_page"), "WorkspacePage");
const NotFound = screen(() => import("../screens/error/not_found_screen"), "NotFoundScreen");
const NotAuthLayout = screen(() => import("../components/layout/not_auth_layout"), "NotAuthLayout");
const AppLayout = screen(() => import("../components/layout/app_layout"), "AppLayout");

// A new address gives a failed screen a fresh start (the error screen's "RELOAD" goes to /stock).
function Guarded({ children }: { children: ReactNode }) {
  const { pathname } = useLocation();
  return (
    <RouteErrorBoundary key={pathname}>
      <Suspense fallback={<PageLoader />}>{children}</Suspense>
    </RouteErrorBoundary>
  );
}

const loading = (children: ReactNode) => <Suspense fallback={<PageLoader />}>{children}</Suspense>;

/** The paths in their order of matching, with their frame. */
export const ROUTE_TABLE: ReadonlyArray<{ path: string; frame: "none" | "NotAuthLayout" | "AppLayout" }> = [
  { path: "/", frame: "none" },
  { path: "/about", frame: "none" },
  { path: "/login", frame: "NotAuthLayout" },
  { path: "/forgot-password", frame: "NotAuthLayout" },
  { path: "/reset-password/:userId/:countdowntime", frame: "NotAuthLayout" },
  { path: "/auth/device", frame: "NotAuthLayout" },
  { path: "/send-log", frame: "NotAuthLayout" },
  { path: "/send-log-otp/:userId/:countdowntime", frame: "NotAuthLayout" },
  { path: "/send-log-success", frame: "NotAuthLayout" },
  { path: "/stock/:workspace_id", frame: "AppLayout" },
  { path: "/stock", frame: "AppLayout" },
  { path: "/mutual", frame: "AppLayout" },
  { path: "/workspace", frame: "AppLayout" },
  { path: "*", frame: "none" },
];

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<Guarded><Splash /></Guarded>} />
      <Route path="/about" element={<Guarded><About /></Guarded>} />
      <Route element={<Guarded><NotAuthLayout /></Guarded>}>
        <Route path="/login" element={<Guarded><Login /></Guarded>} />
        <Route path="/forgot-password" element={<Guarded><ForgotPassword /></Guarded>} />
        <Route path="/reset-password/:userId/:countdowntime" element={<Guarded><ResetPassword /></Guarded>} />
        <Route path="/auth/device" element={<Guarded><Device /></Guarded>} />
        <Route path="/send-log" element={<Guarded><SendLog /></Guarded>} />
        <Route path="/send-log-otp/:userId/:countdowntime" element={<Guarded><SendLogOtp /></Guarded>} />
        <Route path="/send-log-success" element={<Guarded><SendLogSuccess /></Guarded>} />
      </Route>
      <Route element={<Guarded><AppLayout /></Guarded>}>
        <Route path="/stock/:workspace_id" element={loading(<Stock />)} />
        <Route path="/stock" element={loading(<Stock />)} />
        <Route path="/mutual" element={loading(<Mutual />)} />
        <Route path="/workspace" element={loading(<Workspace />)} />
      </Route>
      <Route path="*" element={<Guarded><NotFound /></Guarded>} />
    </Routes>
  );
}
