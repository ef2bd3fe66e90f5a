// The exchange's status (board, time, whether trading is active): `market_status`.
import type { TradeStatus } from "../../../context/stores/trade_status_store";
import { invoke } from "../../../libraries/core";

export const getMarketStatus = () => invoke<TradeStatus>("market_status");
