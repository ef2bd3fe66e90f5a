// The realised gain and loss of a period and its sales page by page: `get_gain_loss_summary`,
// `get_gain_loss_detail`; and the sales of today: `post_realize_today_perstock`.
import { invoke } from "../../../libraries/core";

export const getGainLossSummary = <T = unknown>(clientCode: string, dateFrom: string, dateTo: string) =>
  invoke<T>("get_gain_loss_summary", { clientCode, dateFrom, dateTo });

export const getGainLossDetail = <T = unknown>(clientCode: string, dateFrom: string, dateTo: string, page: string, size: string) =>
  invoke<T>("get_gain_loss_detail", { clientCode, dateFrom, dateTo, page, size });

export const postRealizeTodayPerstock = <T = unknown>(userid: string, accno: string) =>
  invoke<T>("post_realize_today_perstock", { userid, ops: "profit", accno });
