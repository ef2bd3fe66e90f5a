// Stands in for the sign-in screen until it is built; shows whether the session-ended notice is due.
import { useSearchParams } from "react-router";

export function LoginScreen() {
  const [query] = useSearchParams();
  let nowarn = false;
  try {
    nowarn = JSON.parse(query.get("nowarn") ?? "false") === true;
  } catch {
    nowarn = false;
  }
  return (
    <section data-screen="LoginScreen" style={{ padding: 24 }}>
      <h1 style={{ fontSize: 18 }}>Sign in</h1>
      {!nowarn && <p role="status">Session ended</p>}
    </section>
  );
}
