// The password-reset code (send_otp): its waiting time and the texts of its failures.
import { invoke } from "../../libraries/core";
import { ownMessage } from "../../libraries/request_error";

export interface SendOtpAnswer {
  status?: number;
  message?: string;
  data?: string | { countdown?: number };
}

export const OTP_SENT_TEXT = "Kode OTP berhasil dikirim ";

/** Seconds before a new code may be asked for: 60 when the answer's data is a text. */
export function otpCountdownSeconds(answer: SendOtpAnswer | null | undefined): number {
  const data = answer?.data;
  if (typeof data === "string") return 60;
  const ms = Number(data?.countdown);
  return Number.isFinite(ms) ? ms / 1000 : 60;
}

export function otpFailureText(e: unknown): string {
  const message = ownMessage(e);
  return message.includes("error decoding response body") ? "failed parsing server response" : message;
}

export const sendOtp = (userId: string) => invoke<SendOtpAnswer>("send_otp", { user_id: userId });
