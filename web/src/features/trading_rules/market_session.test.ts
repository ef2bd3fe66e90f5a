import { describe, expect, it } from "vitest";

import { GREEN, RED, YELLOW } from "../../components/layout/footer_colours";
import { sessionLook } from "./market_session";

describe("market session", () => {
  it.each([
    ["PRE_OPEN_NO_CANCEL", "Pre Opening", YELLOW],
    ["OPEN_SESSION_2", "Market Open", GREEN],
    ["PRE_CLOSE_MATCHING", "Pre Closing", YELLOW],
    ["BREAK", "Market Break", RED],
    ["POST_TRADING", "Post Trading", YELLOW],
    ["CLOSED", "Market Closed", RED],
    ["SOMETHING_NEW", "", YELLOW],
  ])("session %s reads %s", (state, label, colour) => expect(sessionLook(state)).toEqual({ label, colour }));
});
