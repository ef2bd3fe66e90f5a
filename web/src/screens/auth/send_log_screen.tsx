// Stands in for the send-log screen until its screen is built.
import { useParams } from "react-router";

export function SendLogScreen() {
  const params = useParams();
  return (
    <section data-screen="SendLogScreen" data-params={JSON.stringify(params)} style={{ padding: 24 }}>
      <h1 style={{ fontSize: 18 }}>send-log screen</h1>
    </section>
  );
}
