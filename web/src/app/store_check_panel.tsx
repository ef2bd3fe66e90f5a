// A panel for the browser tests of the stores: one persisted, shared store (the alert switches)
// shown and changed by hand. Shown with the core check panel ("?e2e=1").
import { useAlertStore } from "../context/stores/alert_store";

export function StoreCheckPanel() {
  const on = useAlertStore((s) => s.alertTradeDoneEnable);
  const set = useAlertStore((s) => s.setAlertTradeDoneEnable);
  return (
    <section id="store-check" aria-label="Store check" style={{ fontSize: 14, padding: 16 }}>
      <output id="store-trade-done">{on ? "on" : "off"}</output>
      <button id="store-toggle" type="button" onClick={() => set(!on)}>
        Toggle
      </button>
    </section>
  );
}
