// Stands in for the reset-password screen until its screen is built.
import { useParams } from "react-router";

export function ResetPasswordScreen() {
  const params = useParams();
  return (
    <section data-screen="ResetPasswordScreen" data-params={JSON.stringify(params)} style={{ padding: 24 }}>
      <h1 style={{ fontSize: 18 }}>reset-password screen</h1>
    </section>
  );
}
