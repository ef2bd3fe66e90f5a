// A router child that draws nothing and keeps where the router is, path and query, for a test to read.
import { useLocation } from "react-router";

export function locationProbe() {
  const seen = { path: "" };
  function Where() {
    const l = useLocation();
    seen.path = l.pathname + l.search;
    return null;
  }
  return { Where, seen };
}
