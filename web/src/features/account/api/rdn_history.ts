// The fund account's movements over a period: `get_rdn_history`.
import { invoke } from "../../../libraries/core";

export const getRdnHistory = <T = unknown>(userid: string, accno: string, startdate: string, enddate: string) =>
  invoke<T>("get_rdn_history", { userid, accno, requestid: crypto.randomUUID(), ops: "histdate", startdate, enddate });
