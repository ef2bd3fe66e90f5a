// The answers of the statistics commands as the page reads them.
export interface QuarterlyValue {
  year: string;
  value: string;
}

export interface QuarterlyData {
  keystatistic: string[];
  q1: QuarterlyValue[];
  q2: QuarterlyValue[];
  q3: QuarterlyValue[];
  q4: QuarterlyValue[];
  annualized: QuarterlyValue[];
  ttm: QuarterlyValue[];
}

export interface DividendYear {
  keystatistic: string[];
  dividendTtm: QuarterlyValue[];
  payOutRatio: QuarterlyValue[];
  dividendYield: QuarterlyValue[];
}

export interface DividendHistoryItem {
  period: string;
  dividend: string;
  yield: string;
  exDate: string;
  payDate: string;
}

export type Section = Record<string, string>;

export interface KeyStatistics {
  stock: string;
  netIncome: QuarterlyData;
  eps: QuarterlyData;
  revenue: QuarterlyData;
  dividendYear: DividendYear;
  marketCap: string;
  shareOutstanding: string;
  freeFloat: string;
  valuation: Section;
  perShare: Section;
  solvency: Section;
  profitability: Section;
  dividend: Section;
  dividendHistory: DividendHistoryItem[];
  incomeStatement: Section;
  balanceSheet: Section;
  cashFlowStmt: Section;
  growth: Section;
}

export interface StatisticTable {
  ops: string;
  lastupdate: string;
  stock: string;
  data: Array<Record<string, unknown> & { subject: string }>;
}

export interface SeasonalityRow {
  col: string;
  datarate: number[];
}

export interface SeasonalityAnswer {
  userid: string;
  stock: string;
  lastupdate: string;
  data: SeasonalityRow[];
}

export interface EmployeeDetail {
  key: string;
  value: string;
}

export interface CompanyDetail {
  status: number;
  message: string;
  length: number;
  data: {
    code: string;
    name: string;
    description: string;
    directors: EmployeeDetail[];
    commissioners: EmployeeDetail[];
    shareHolders: EmployeeDetail[];
    revisedDate: string;
  };
}
