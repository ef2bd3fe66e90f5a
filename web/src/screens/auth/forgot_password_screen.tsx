// Stands in for the forgot-password screen until its screen is built.
import { useParams } from "react-router";

export function ForgotPasswordScreen() {
  const params = useParams();
  return (
    <section data-screen="ForgotPasswordScreen" data-params={JSON.stringify(params)} style={{ padding: 24 }}>
      <h1 style={{ fontSize: 18 }}>forgot-password screen</h1>
    </section>
  );
}
