// Stands in for the stock workspace screen until its screen is built.
import { useParams } from "react-router";

export function StockScreen() {
  const params = useParams();
  return (
    <section data-screen="StockScreen" data-params={JSON.stringify(params)} style={{ padding: 24 }}>
      <h1 style={{ fontSize: 18 }}>stock workspace screen</h1>
    </section>
  );
}
