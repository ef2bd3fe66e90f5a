// Stands in for the workspace page until its screen is built.
import { useParams } from "react-router";

export function WorkspacePage() {
  const params = useParams();
  return (
    <section data-screen="WorkspacePage" data-params={JSON.stringify(params)} style={{ padding: 24 }}>
      <h1 style={{ fontSize: 18 }}>workspace page</h1>
    </section>
  );
}
