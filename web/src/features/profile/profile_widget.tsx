// The profile widget: the user's personal, bank and document data as the broker keeps them.
import { DataStateWrapper } from "../../components/common/data_state_wrapper";
import { Widget } from "../../components/widget/widget_frame";
import { useAccountInfoStore } from "../../context/stores/account_info_store";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useCommandData } from "../../libraries/hooks/use_command_data";
import { validityText } from "../../components/notifications/notification_widget";

export type AccountInfo = Record<string, string | null | undefined>;

const dash = (v: unknown) => (v === undefined || v === null || String(v).trim() === "" ? "-" : String(v));

/** The blocks of the widget: heading, then label and shown value of each line. */
export function profileBlocks(a: AccountInfo): Array<{ title: string; lines: Array<[string, string]> }> {
  const address = [a.address1, a.address2, a.address3].filter((p) => p && String(p).trim() !== "").join(", ");
  return [
    {
      title: "Personal Data",
      lines: [
        ["Date of Birth :", a.birthday ? validityText(String(a.birthday)) : "-"],
        ["Home Address :", dash(address)],
        ["Mobile Phone Number :", dash(a.phone1)],
        ["E-mail Address : ", dash(a.email)],
      ],
    },
    {
      title: "RDN Account",
      lines: [
        ["Bank Name : ", dash(a.rdnBankName)],
        ["Bank Branch : ", dash(a.rdnBankCode)],
        ["Account Number : ", dash(a.rdnAccNo)],
        ["Account Name : ", dash(a.bankaccname)],
      ],
    },
    {
      title: "Personal Account",
      lines: [
        ["Bank Name : ", dash(a.bankname)],
        ["Bank Branch : ", dash(a.bankbranch)],
        ["Account Number : ", dash(a.bankaccno)],
        ["Account Name : ", dash(a.bankaccname)],
      ],
    },
    { title: "Document", lines: [["E-KTP : ", dash(a.nik)], ["NPWP : ", dash(a.npwp)]] },
    { title: "Account Info", lines: [["SID : ", dash(a.sid)], ["SRE : ", dash(a.sett_kseiacc)]] },
  ];
}

const loadAccountInfo = async (): Promise<AccountInfo> => {
  const accounts = await useAccountInfoStore.getState().fetchAccountInfo();
  return (accounts[0] as AccountInfo | undefined) ?? {};
};

export default function ProfileWidget({ record }: WidgetComponentProps) {
  const { data: info, error, loading, retry } = useCommandData(loadAccountInfo);
  return (
    <Widget id={record.id} title="Profile" width={record.width} height={record.height}>
      <DataStateWrapper loading={loading} error={error} isEmpty={info === null} onRetry={retry}>
        {info !== null && (
          <div data-testid="profile-data" style={{ padding: 8, userSelect: "none", overflowY: "auto", height: "100%" }}>
            <h3 className="mp-mask">{dash(info.accname ?? info.bankaccname)}</h3>
            {profileBlocks(info).map((b) => (
              <section key={b.title}>
                <h4>{b.title}</h4>
                {b.lines.map(([label, value]) => (
                  <div key={label + b.title}>
                    <span>{label}</span> <span className="mp-mask">{value}</span>
                  </div>
                ))}
              </section>
            ))}
          </div>
        )}
      </DataStateWrapper>
    </Widget>
  );
}
