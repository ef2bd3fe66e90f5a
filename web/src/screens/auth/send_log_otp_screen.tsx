// "/send-log-otp/:userId/:countdowntime": takes the code and reads the program's log file.
import { zodResolver } from "@hookform/resolvers/zod";
import { useEffect } from "react";
import { useForm } from "react-hook-form";
import { useNavigate, useParams } from "react-router";
import { toast } from "sonner";
import { z } from "zod";

import { invoke } from "../../libraries/core";
import { useCountdown } from "../../libraries/hooks/use_countdown";
import { BaseDirectory, readTextFile } from "../../libraries/plugins/fs";
import { ownMessage } from "../../libraries/request_error";
import { fieldError, noAuto, StepForm } from "./forgot_password_screen";
import { OTP_SENT_TEXT } from "../../components/auth/otp";

export const otpSchema = z.object({ otp: z.string().min(6, "OTP code is required").max(6, "Invalid input") });

/** The lines of the native log file, a last empty line dropped. */
export async function readLogLines(): Promise<string[]> {
  const name = await invoke<string>("get_cargo_pkg_name");
  const dev = (await invoke<boolean>("is_dev")) === true;
  const text = await readTextFile(`${name}${dev ? "-debug" : ""}.log`, { baseDir: BaseDirectory.AppLog });
  const lines = text.split("\n");
  if (lines.at(-1) === "") lines.pop();
  return lines;
}

export function SendLogOtpScreen() {
  const params = useParams();
  const navigate = useNavigate();
  const start = Number(params.countdowntime);
  const [countdown, setCountdown] = useCountdown(Number.isFinite(start) ? start : 0);
  const { register, handleSubmit, reset, setFocus, formState } = useForm<{ otp: string }>({
    resolver: zodResolver(otpSchema),
    defaultValues: { otp: "" },
  });

  useEffect(() => setFocus("otp"), [setFocus]);

  const resend = () => {
    if (countdown > 0) return;
    toast.info(OTP_SENT_TEXT);
    setCountdown(60);
  };

  // The code is checked by nothing and the lines go nowhere yet: the help desk's channel does not exist.
  const onSubmit = handleSubmit(async () => {
    const id = toast.loading("Sedang memproses");
    try {
      await readLogLines();
      toast.dismiss(id);
      navigate("/send-log-success");
    } catch (e) {
      toast.error(ownMessage(e), { id });
    }
    reset();
    setTimeout(() => setFocus("otp"), 0);
  });

  return (
    <StepForm screen="SendLogOtpScreen" title="Call Kovra+" params={JSON.stringify(params)} onSubmit={onSubmit}>
      <label htmlFor="send-log-otp">OTP Code</label>
      <div style={{ display: "flex" }}>
        <input id="send-log-otp" placeholder="Input OTP code" {...noAuto} {...register("otp")} />
        <button type="button" onClick={resend} disabled={countdown > 0}>
          Send OTP {countdown > 0 ? `(${countdown})` : ""}
        </button>
      </div>
      {formState.errors.otp && <p style={fieldError}>{formState.errors.otp.message}</p>}
      <button type="submit">Submit</button>
    </StepForm>
  );
}
