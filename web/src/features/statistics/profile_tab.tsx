// The stock detail's Profile tab: the company's background, its management and its main holders.
import { DataStateWrapper } from "../../components/common/data_state_wrapper";
import { SafeHtml } from "../../components/common/safe_html";
import { useCommandData } from "../../libraries/hooks/use_command_data";
import { groupedRows, indonesianDate } from "./profile_rules";
import { fetchProfile } from "./statistics_loaders";
import type { EmployeeDetail } from "./statistics_records";
import "./research.css";

function PeopleTable({ title, list, extra }: { title: string; list: EmployeeDetail[]; extra?: string }) {
  if (list.length === 0) return null;
  return (
    <div className="kp-ks-group">
      <div className="kp-ks-head">
        {title}
        {extra && <span className="kp-profile-updated">{extra}</span>}
      </div>
      <table className="kp-ks-table kp-profile-table">
        <tbody>
          {groupedRows(list).map((r, i) => (
            <tr key={i}>
              <th>{r.key}</th>
              <td>{r.value}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function ProfileTab({ stockCode }: { stockCode: string }) {
  const { data, error, loading, retry } = useCommandData(() => fetchProfile(stockCode), stockCode || null);
  const profile = data?.data;
  return (
    <DataStateWrapper loading={loading} error={error} isEmpty={!profile?.code} emptyMessage="No profile data available" onRetry={retry}>
      {profile && (
        <div className="kp-ks" data-testid="profile">
          <div className="kp-ks-group">
            <div className="kp-ks-head">Company Detail</div>
            <SafeHtml className="kp-profile-text" html={profile.description} />
          </div>
          <PeopleTable title="Company Management" list={[...(profile.directors ?? []), ...(profile.commissioners ?? [])]} />
          <PeopleTable title="Shareholders > 1%" list={profile.shareHolders ?? []} extra={`Updated ${indonesianDate(profile.revisedDate)}`} />
        </div>
      )}
    </DataStateWrapper>
  );
}
