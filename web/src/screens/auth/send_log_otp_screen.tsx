// Stands in for the send-log code screen until its screen is built.
import { useParams } from "react-router";

export function SendLogOtpScreen() {
  const params = useParams();
  return (
    <section data-screen="SendLogOtpScreen" data-params={JSON.stringify(params)} style={{ padding: 24 }}>
      <h1 style={{ fontSize: 18 }}>send-log code screen</h1>
    </section>
  );
}
