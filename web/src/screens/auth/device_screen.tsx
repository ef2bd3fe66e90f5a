// Stands in for the device-registration screen until its screen is built.
import { useParams } from "react-router";

export function DeviceScreen() {
  const params = useParams();
  return (
    <section data-screen="DeviceScreen" data-params={JSON.stringify(params)} style={{ padding: 24 }}>
      <h1 style={{ fontSize: 18 }}>device-registration screen</h1>
    </section>
  );
}
