// Stands in for the What's New until its screen is built.
import { useParams } from "react-router";

export function About() {
  const params = useParams();
  return (
    <section data-screen="About" data-params={JSON.stringify(params)} style={{ padding: 24 }}>
      <h1 style={{ fontSize: 18 }}>What's New</h1>
    </section>
  );
}
