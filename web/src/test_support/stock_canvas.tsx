// The stock screen's canvas of the main window, signed in, as a widget's test draws it.
import { render } from "@testing-library/react";
import { MemoryRouter } from "react-router";

import { WidgetCanvas } from "../components/widget/widget_canvas";
import { AuthProvider } from "../context/auth/auth_provider";

export const renderStockCanvas = () =>
  render(
    <AuthProvider>
      <MemoryRouter initialEntries={["/stock"]}>
        <WidgetCanvas windowId="main" />
      </MemoryRouter>
    </AuthProvider>,
  );
