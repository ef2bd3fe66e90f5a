// The names the fund order lists show for the broker's fund codes: order status and transaction.
import { nameOf } from "../../libraries/helpers";

const MF_STATUS = { C: "Cancelled", N: "On Process", Y: "Approved" };
export const getFullStatusOrderListMF = (code: string) => nameOf(MF_STATUS, code, "");

const MF_TRX_CODE = { S: "Subscribe", S2: "Subscribe Switching", R: "Redeem", R2: "Redeem Switching" };
export const getFullTrxCodeMF = (code: string) => nameOf(MF_TRX_CODE, code, "");
