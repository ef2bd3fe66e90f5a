// Stands in for the send-log done screen until its screen is built.
import { useParams } from "react-router";

export function SendLogSuccessScreen() {
  const params = useParams();
  return (
    <section data-screen="SendLogSuccessScreen" data-params={JSON.stringify(params)} style={{ padding: 24 }}>
      <h1 style={{ fontSize: 18 }}>send-log done screen</h1>
    </section>
  );
}
