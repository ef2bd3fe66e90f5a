// Account Statement: the trade confirmation of a day or the monthly statement of a month, saved
// into the user's Downloads folder.
import { useState } from "react";

import { useConfirm } from "../../components/common/confirm";
import { Icon } from "../../components/common/icons";
import { PickList } from "../../components/forms/pick_list";
import { TabCustom_default } from "../../components/common/tab_custom";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { usePinValidationStore } from "../../context/auth/auth_stores";
import { BaseDirectory, writeBase64File } from "../../libraries/plugins/fs";
import { rejectionText } from "../../libraries/request_error";
import { exchangeToday, isoDay } from "../../libraries/exchange_day";
import { getQuendralDownloadReport } from "../../libraries/commands.generated";

const KINDS = ["Trade Confirmation", "Monthly Statement"] as const;
type Kind = (typeof KINDS)[number];

const MONTHS = ["Januari", "Februari", "Maret", "April", "Mei", "Juni", "Juli", "Agustus", "September", "Oktober", "November", "Desember"];

interface DownloadAnswer {
  data: { remarks: string; docData: Array<{ fileName: string; docData: string }> | null };
}


/**
 * The server's file name as one plain name: no folder separators, no "..", no leading dot, no
 * control characters; "statement.pdf" when nothing is left.
 */
export function plainFileName(name: string): string {
  const last = name.split(/[\\/]/).pop() ?? "";
  const plain = last
    .replace(/[\u0000-\u001f\u007f:*?"<>|]/g, "")
    .replace(/\.{2,}/g, ".")
    .replace(/^[.\s]+/, "")
    .trim();
  return plain || "statement.pdf";
}

/** The field errors of the form, "" for none. */
export function periodErrors(kind: Kind, day: string, month: string, year: string, today: Date): { date: string; month: string; year: string } {
  if (kind === "Trade Confirmation") return { date: day ? "" : "Date is required", month: "", year: "" };
  const errors = { date: "", month: month === "" ? "Month is required" : "", year: year === "" ? "Year is required" : "" };
  if (!errors.month && !errors.year && new Date(Number(year), Number(month), 1) > today) errors.month = "Period exceeded";
  return errors;
}

export default function AccountStatementWidget({ record }: WidgetComponentProps) {
  const pinOk = usePinValidationStore((s) => s.pinAuthenticated);
  const confirm = useConfirm();
  const today = exchangeToday();
  const [kind, setKind] = useState<Kind>("Trade Confirmation");
  const [day, setDay] = useState(isoDay(today));
  const [month, setMonth] = useState("");
  const [year, setYear] = useState("");
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const errors = periodErrors(kind, day, month, year, today);
  const invalid = Object.values(errors).some(Boolean);
  const years = Array.from({ length: 9 }, (_, i) => today.getFullYear() - 8 + i);

  function switchTo(k: Kind) {
    setKind(k);
    setDay(isoDay(today));
    setMonth("");
    setYear("");
    setError("");
  }

  async function download() {
    const fullDate = kind === "Trade Confirmation" ? day.replace(/-/g, "") : `${year}${String(Number(month) + 1).padStart(2, "0")}`;
    setLoading(true);
    setError("");
    try {
      const answer = await getQuendralDownloadReport<DownloadAnswer>(kind === "Trade Confirmation" ? "0" : "1", fullDate);
      const docs = answer.data.docData;
      if (!docs) {
        const eod = kind === "Trade Confirmation" && day === isoDay(today) ? "Until EOD" : "";
        setError(`${kind} Not Available ${eod}!`);
        return;
      }
      let saved = 0;
      let failure: unknown = null;
      for (const doc of docs) {
        try {
          // The document's base64 goes to the core as it came: a report of megabytes is decoded
          // once, there, and never held as bytes and as text again here.
          await writeBase64File(plainFileName(`${fullDate}-${plainFileName(doc.fileName)}`), doc.docData, { baseDir: BaseDirectory.Download });
          saved += 1;
        } catch (e) {
          console.error("Error downloading PDF file: ", e);
          failure = e;
        }
      }
      // Nothing saved is no success: the user is told why instead of being sent to an empty folder.
      if (saved === 0 && failure !== null) {
        setError(`Download ${kind} , Error: ${rejectionText(failure)}`);
        return;
      }
      await confirm({
        title: `Download ${kind}`,
        message: answer.data.remarks === "available" ? "Download Success! please check download folder" : answer.data.remarks,
        confirmText: "Ok",
        confirmOnly: true,
      });
    } catch (e) {
      setError(`Download ${kind} , Error: ${rejectionText(e)}`);
    } finally {
      setLoading(false);
    }
  }

  return (
    <Widget id={record.id} title="Account Statement" width={record.width} height={record.height} noResize>
      <div data-testid="account-statement" style={{ padding: 8, fontSize: 12, display: "flex", flexDirection: "column", gap: 8 }}>
        <div role="tablist" style={{ display: "flex", gap: 4 }}>
          {KINDS.map((k) => (
            <TabCustom_default key={k} selected={kind === k} onClick={() => switchTo(k)}>
              {k}
            </TabCustom_default>
          ))}
        </div>
        {kind === "Trade Confirmation" ? (
          <label>
            Date{" "}
            <input type="date" aria-label="Date" value={day} max={isoDay(today)} onChange={(e) => setDay(e.target.value)} />
            {errors.date && <div role="alert">{errors.date}</div>}
          </label>
        ) : (
          <div style={{ display: "flex", gap: 8 }}>
            <span>
              Month{" "}
              <PickList label="Month" value={String(month)} options={[{ value: "", label: "-" }, ...MONTHS.map((m, i) => ({ value: String(i), label: m }))]} onChange={setMonth} />
              {errors.month && <div role="alert">{errors.month}</div>}
            </span>
            <span>
              Year{" "}
              <PickList label="Year" value={String(year)} options={[{ value: "", label: "-" }, ...years.map((y) => ({ value: String(y), label: String(y) }))]} onChange={setYear} />
              {errors.year && <div role="alert">{errors.year}</div>}
            </span>
          </div>
        )}
        {error && <div role="alert">{error}</div>}
        <button type="button" className="kp-button-orange" disabled={loading || invalid || !pinOk} onClick={() => void download()}>
          {!pinOk && <Icon name="lock" size={14} />}
          {loading ? "Downloading..." : "Download"}
        </button>
      </div>
    </Widget>
  );
}
