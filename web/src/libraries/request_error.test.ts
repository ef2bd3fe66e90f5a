import { describe, expect, it } from "vitest";

import { bodyMessage, errorStatus, isSessionExpiredError, ownMessage, rejectionText } from "./request_error";

describe("request error values", () => {
  it.each([
    [{ message: "Not Found", status: "404", body: '{"message":"no such template"}' }, "no such template"],
    [{ body: { message: "already parsed" } }, "already parsed"],
    [{ body: '{"message":""}' }, undefined],
    [{ message: "Bad", body: '{"message":"rejected","data":{"rejectReason":"Saldo tidak cukup"}}' }, "Saldo tidak cukup"],
    [{ body: '{"message":"rejected","data":{"rejectReason":""}}' }, "rejected"],
    [{ body: '{"data":null}' }, undefined],
    [{ body: '{"message":7}' }, undefined],
    [{ message: "Bad", status: "400", body: '{"status":"99","msg":"Insufficient units"}' }, "Insufficient units"],
    [{ body: '{"msg":{"docno":"D1"}}' }, undefined],
    [{ body: "<html>bad gateway</html>" }, undefined],
    [{ body: "null" }, undefined],
    [{ message: "no body" }, undefined],
    ["a plain text", undefined],
    [null, undefined],
  ])("bodyMessage(%j) is %j", (error, expected) => {
    expect(bodyMessage(error)).toBe(expected);
  });

  it("tells the server's reason, else the error's own text", () => {
    expect([rejectionText({ message: "Not found", body: '{"message":"no such list"}' }), rejectionText({ message: "Not found" }), rejectionText(new Error("lost"))]).toEqual([
      "no such list",
      "Not found",
      "lost",
    ]);
  });

  it("reads status loosely and falls back to the error's own text", () => {
    expect([errorStatus({ status: 401 }), errorStatus({ status: "401" }), errorStatus("x")]).toEqual(["401", "401", ""]);
    expect([isSessionExpiredError({ status: 401 }), isSessionExpiredError({ status: "403" })]).toEqual([true, false]);
    expect([ownMessage("text"), ownMessage(new Error("thrown")), ownMessage({ message: "value" }), ownMessage(3)]).toEqual([
      "text",
      "thrown",
      "value",
      "3",
    ]);
  });
});
