// The risk profile: the four grades with their model portfolios, the user's grade from the service,
// and the two widgets built on them (the model portfolios, and the change of grade).
import { useEffect, useState } from "react";
import { toast } from "sonner";

import { riskProfileImage, type RiskProfile } from "../../components/common/images";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { getAccountInfo, getRiskProfile, updateRiskProfile } from "../../libraries/commands.generated";
import { fundAccount, useMutualFundStore } from "./fund_store";
import { ModelPortfolioBuy } from "./model_portfolio_buy";

export interface ModelPortfolio {
  code: string;
  title: string;
  growth: string;
  term: string;
  high: string;
  low: string;
  average?: string;
  allocation: Array<[string, number]>;
  picture: RiskProfile;
}

export const MODEL_PORTFOLIOS: readonly ModelPortfolio[] = [
  { code: "1", title: "Conservative", growth: "Stable investment growth", term: "Short term", high: "6%", low: "4%", allocation: [["Money market", 40], ["Fixed income", 60]], picture: "conservative" },
  { code: "2", title: "Moderate Conservative", growth: "Stable investment growth", term: "Short term", high: "6%", low: "4%", allocation: [["Money market", 50], ["Fixed income", 30], ["Balanced", 20]], picture: "conservative-moderate" },
  { code: "3", title: "Moderate Aggressive", growth: "Growth with moderate fluctuation risk ", term: "Short-medium term", high: "15%", low: "-6%", average: "10%", allocation: [["Money market", 30], ["Fixed income", 30], ["Balanced", 30], ["Equity", 10]], picture: "moderate-aggressive" },
  { code: "4", title: "Aggressive", growth: "Growth with moderate fluctuation risk ", term: "Short-medium term", high: "15%", low: "-6%", allocation: [["Money market", 20], ["Fixed income", 20], ["Balanced", 30], ["Equity", 30]], picture: "aggressive" },
];

export const PROFILES = [
  { code: "1", title: "Konservatif", description: "Tipe investor yang mempunyai toleransi terhadap risiko yang cenderung sangat rendah dimana kamu mengharapkan return yang minimal setara dengan suku bunga deposito dengan fluktuasi nilai pasar yang minimal.", lines: [["Pasar uang: ", 40], ["Pendapatan tetap: ", 60]] },
  { code: "2", title: "Konservatif Moderat", description: "Tipe investor yang mempunyai toleransi terhadap risiko yang cenderung rendah dimana kamu mengharapkan return yang minimal setara dengan suku bunga deposito dengan fluktuasi nilai pasar yang minimal.", lines: [["Pasar uang: ", 50], ["Pendapatan tetap: ", 30], ["Campuran: ", 20]] },
  { code: "3", title: "Moderat Agresif", description: "Tipe investor yang mempunyai toleransi terhadap risiko yang tidak terlalu tinggi dimana kamu mengharapkan return diatas suku bunga deposito dengan fluktuasi nilai pasar yang moderat.", lines: [["Pasar uang: ", 30], ["Pendapatan tetap: ", 30], ["Campuran: ", 30], ["Saham: ", 10]] },
  { code: "4", title: "Agresif", description: "Tipe investor yang mempunyai toleransi terhadap risiko yang cenderung tinggi dimana kamu dapat menerima fluktasi pasar yang tinggi untuk mencapai return tertinggi.", lines: [["Pasar uang: ", 20], ["Pendapatan tetap: ", 20], ["Campuran: ", 30], ["Saham: ", 30]] },
] as const;

const DOTS = ["#00529C", "#FFD743", "#F47D20", "red"];

/** The user's grade code from the service, kept as the fund store's index; none without a fund account. */
export function useRiskProfile(): [string | null, (code: string) => void] {
  const [code, setCode] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void (async () => {
      const { cif, invNo } = await fundAccount();
      if (!invNo) return;
      console.info("Getting Risk Profile");
      try {
        const answer = await getRiskProfile<{ risk_profile_type?: string }>(cif, invNo);
        const grade = String(answer?.risk_profile_type ?? "");
        if (!live) return;
        setCode(grade);
        const index = Number(grade) - 1;
        useMutualFundStore.getState().setRiskProfileIndex(Number.isFinite(index) ? index : "");
      } catch (e) {
        console.error(e, "Failed invoke get risk profile");
      }
    })();
    return () => {
      live = false;
    };
  }, []);
  return [code, setCode];
}

export function ModelPortfolioWidget({ record }: WidgetComponentProps) {
  useRiskProfile();
  const index = useMutualFundStore((s) => s.riskProfileIndex);
  const [buying, setBuying] = useState<ModelPortfolio | null>(null);
  return (
    <Widget id={record.id} title="Mutual Fund Based On Risk Profile" width={record.width} height={record.height} minWidth={500} minHeight={350}>
      <div className="kp-fund-cards" data-testid="model-portfolios" data-grade={index === "" ? undefined : index + 1}>
        {MODEL_PORTFOLIOS.map((m, i) => (
          <div key={m.code} className={`kp-fund-card ${index === i ? "current" : ""}`} data-code={m.code}>
            <img src={riskProfileImage(m.picture, "profile")} alt="" width={48} height={48} />
            <h3>{m.title}</h3>
            {index === i && <span className="kp-fund-badge">Your risk profile</span>}
            <span>{m.growth}</span>
            <span>{m.term}</span>
            <span>Annual performance in the last 5 years</span>
            <span>- High : {m.high}</span>
            <span>- Low : {m.low}</span>
            {m.average && <span>- Average : {m.average}</span>}
            <span>Asset Allocation</span>
            {m.allocation.map(([name, percent], k) => (
              <span key={name}>
                <span style={{ color: DOTS[k] }}>●</span> {name}: {percent}%
              </span>
            ))}
            <button type="button" className="kp-fund-button orange" onClick={() => setBuying(m)}>
              Buy
            </button>
          </div>
        ))}
      </div>
      {/* Another model chosen while the window is open replaces its content. */}
      {buying && <ModelPortfolioBuy key={buying.code} model={buying} onClose={() => setBuying(null)} />}
    </Widget>
  );
}

export function UpdateRiskProfileWidget({ record }: WidgetComponentProps) {
  const [code, setCode] = useRiskProfile();
  const [name, setName] = useState("");
  const [editing, setEditing] = useState(false);
  useEffect(() => {
    getAccountInfo<{ data?: Array<{ accname?: string }> }>()
      .then((a) => setName(String(a?.data?.[0]?.accname ?? "")))
      .catch((e) => console.error(e, "Failed invoke get account info"));
  }, []);
  const current = PROFILES.find((p) => p.code === code) ?? PROFILES[0];
  const update = async (next: string) => {
    console.info("Updating Risk Profile");
    try {
      const { cif, invNo } = await fundAccount();
      if (!invNo) return;
      await updateRiskProfile(next, cif, invNo);
      useMutualFundStore.getState().setRiskProfileIndex(Number(next) - 1);
      setCode(next);
      setEditing(false);
      toast.success("Your risk profile updated");
    } catch (e) {
      console.error(e, "Failed invoke update risk profile");
    }
  };
  return (
    <Widget id={record.id} title="Update Risk Profile" width={record.width} height={record.height} minWidth={500} minHeight={350}>
      <div className="kp-funds" data-testid="update-risk-profile" data-grade={code ?? undefined}>
        <div className="kp-fund-card current">
          <strong>{name}</strong>
          <h3 data-testid="current-profile">{current.title}</h3>
          <span>{current.description}</span>
          <button type="button" className="kp-fund-button orange" disabled={editing} onClick={() => setEditing(true)}>
            Edit Profile
          </button>
        </div>
        <div className="kp-fund-cards">
          {PROFILES.map((p) => (
            <div key={p.code} className={`kp-fund-card ${p.code === current.code ? "current" : ""}`} data-code={p.code}>
              <h3>{p.title}</h3>
              {p.code === current.code && <span className="kp-fund-badge">Your risk profile</span>}
              <span>{p.description}</span>
              {p.lines.map(([label, percent]) => (
                <span key={label}>
                  {label}
                  {percent}%
                </span>
              ))}
              <button type="button" className="kp-fund-button" disabled={!editing} onClick={() => void update(p.code)}>
                Update Risk Profile
              </button>
            </div>
          ))}
        </div>
      </div>
    </Widget>
  );
}
