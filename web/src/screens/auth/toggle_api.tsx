// The environment switch of a development build: production, test or mock back end.
import { useEffect, useState } from "react";

import { PickList } from "../../components/forms/pick_list";
import { useIsDevStore } from "../../context/auth/auth_stores";
import { initAnalytics } from "../../libraries/analytics/analytics";
import { ANALYTICS_TOKENS } from "../../libraries/config";
import { invoke } from "../../libraries/core";

const OPTIONS = [
  { label: "PROD", value: 0 },
  { label: "UAT", value: 1 },
  { label: "MOCK", value: -1 },
];

export function ToggleAPI() {
  const [value, setValue] = useState<number | null>(null);

  useEffect(() => {
    invoke<number>("get_is_uat").then(
      (v) => setValue(Number(v) || 0),
      (e) => console.error("[ToggleAPI]", e),
    );
  }, []);

  useEffect(() => {
    if (value === null) return;
    invoke<void>("set_is_uat", { newValue: value }).catch((e) => console.error("[ToggleAPI]", e));
    useIsDevStore.getState().setIsDev(value);
    void initAnalytics(value === 0 ? ANALYTICS_TOKENS.production : ANALYTICS_TOKENS.test);
  }, [value]);

  return (
    <PickList label="environment" value={String(value ?? 0)} options={OPTIONS.map((o) => ({ value: String(o.value), label: o.label }))} onChange={(v) => setValue(Number(v))} />
  );
}
