// Stands in for the mutual-fund screen until its screen is built.
import { useParams } from "react-router";

export function MutualScreen() {
  const params = useParams();
  return (
    <section data-screen="MutualScreen" data-params={JSON.stringify(params)} style={{ padding: 24 }}>
      <h1 style={{ fontSize: 18 }}>mutual-fund screen</h1>
    </section>
  );
}
