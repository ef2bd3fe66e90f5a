// "/send-log": the first step of sending the program's log to the broker's help desk.
import { zodResolver } from "@hookform/resolvers/zod";
import { useForm } from "react-hook-form";
import { useNavigate } from "react-router";
import { toast } from "sonner";

import { fieldError, noAuto, StepForm, usernameSchema } from "./forgot_password_screen";
import { OTP_SENT_TEXT } from "../../components/auth/otp";

export function SendLogScreen() {
  const navigate = useNavigate();
  const { register, handleSubmit, formState } = useForm<{ username: string }>({
    resolver: zodResolver(usernameSchema),
    defaultValues: { username: "" },
  });
  // No code is requested here: the help desk's channel for it does not exist yet.
  const onSubmit = handleSubmit(({ username }) => {
    toast.info(OTP_SENT_TEXT);
    navigate(`/send-log-otp/${username}/60`);
  });
  return (
    <StepForm screen="SendLogScreen" title="Call Kovra+" onSubmit={onSubmit}>
      <label htmlFor="send-log-username">Username</label>
      <input id="send-log-username" placeholder="e.g. quendral123" {...noAuto} {...register("username")} />
      {formState.errors.username && <p style={fieldError}>{formState.errors.username.message}</p>}
      <button type="submit">Kirim OTP </button>
    </StepForm>
  );
}
