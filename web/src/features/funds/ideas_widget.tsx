// Investment Ideas: the service's themes, each explored as the catalogue's funds it names.
import { useEffect, useMemo, useState } from "react";

import { Table, type ColumnDef } from "../../components/data/table";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import type { SortingState } from "../../context/stores/table_state_store";
import { getInvestmentIdeas } from "../../libraries/commands.generated";
import { figureColumns, nameColumn, typeColumn } from "./fund_parts";
import { useMutualFundStore, type Fund } from "./fund_store";

interface Idea {
  id: number;
  thumbnail: string;
  title: string;
  description: string;
  products: string[];
}

const ID = "mtl-invesment-ideas";

export default function IdeasWidget({ record }: WidgetComponentProps) {
  const [ideas, setIdeas] = useState<Idea[]>([]);
  const [exploring, setExploring] = useState<Idea | null>(null);
  useEffect(() => {
    getInvestmentIdeas<{ data: Idea[] }>()
      .then((a) => setIdeas(a?.data ?? []))
      .catch((e) => console.error(e, "Failed invoke get investment ideas"));
  }, []);
  return (
    <Widget id={record.id} title="Investment Ideas" width={record.width} height={record.height} minWidth={500} minHeight={250}>
      <table className="kp-fund-facts" style={{ display: "table", width: "100%" }} data-testid="investment-ideas">
        <thead>
          <tr>
            <th>Ideas</th>
            <th>Reason</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {ideas.map((idea) => (
            <tr key={idea.id}>
              <td>
                <span className="kp-fund-actions">
                  <img src={idea.thumbnail} alt="" width={32} height={32} />
                  {idea.title}
                </span>
              </td>
              <td>{idea.description}</td>
              <td>
                <button type="button" className="kp-fund-button orange" onClick={() => setExploring(idea)}>
                  Explore
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {exploring && <ExploreModal idea={exploring} x={record.position_x} y={record.position_y} onClose={() => setExploring(null)} />}
    </Widget>
  );
}

function ExploreModal({ idea, x, y, onClose }: { idea: Idea; x: number; y: number; onClose(): void }) {
  const funds = useMutualFundStore((s) => s.listMutualFund);
  const [sorting, setSorting] = useState<SortingState>([]);
  const rows = useMemo(() => funds.filter((f) => idea.products.includes(String(f.id))), [funds, idea]);
  const columns = useMemo<ColumnDef<Fund>[]>(() => [nameColumn(ID, 300), typeColumn(), ...figureColumns()], []);
  return (
    <Widget id={`${ID}-explore`} title={idea.title} width={1000} height={490} x={x} y={y} modal handleClose={onClose} noMin noMax>
      <div className="kp-funds" data-testid="explore-idea" data-count={rows.length}>
        <Table tableId="mtl-explore-table" columns={columns} data={rows} rowId="id" sorting={sorting} setSorting={setSorting} columnPinning={{ left: ["shortname", "typeDesc"] }} emptyText="Empty Data" />
      </div>
    </Widget>
  );
}
