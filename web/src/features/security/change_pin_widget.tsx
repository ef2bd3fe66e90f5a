// Change PIN: the current PIN and the new one twice. Drawn only from a stored layout.
import { zodResolver } from "@hookform/resolvers/zod";
import { useForm } from "react-hook-form";
import { z } from "zod";

import { useConfirm } from "../../components/common/confirm";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAuth, useCoreEvent } from "../../context/auth/auth_provider";
import { failureDialog, okDialog, PinField, pinRule, SecurityForm, type WidgetProps } from "../../components/pin/pin_widgets";
import { useCloseWidget } from "./security_widget_close";
import { changePin } from "../../libraries/commands.generated";

export const CHANGE_PIN_FRAME = { width: 400, height: 390 } as const;

export const changePinSchema = z
  .object({
    oldPin: pinRule("Your current PIN incorrect"),
    newPin: pinRule("New PIN is required"),
    confirmPin: pinRule("You need to enter the same 6-digit pin"),
  })
  .refine((v) => v.newPin === v.confirmPin, { message: "Passwords don't match", path: ["confirmPin"] });

export function ChangePinForm({ onClose }: WidgetProps) {
  const confirm = useConfirm();
  const { logout } = useAuth();
  useCoreEvent("OnLogoutEvent", onClose);
  const { register, handleSubmit, reset, setFocus, formState } = useForm<z.infer<typeof changePinSchema>>({
    resolver: zodResolver(changePinSchema),
    defaultValues: { oldPin: "", newPin: "", confirmPin: "" },
  });
  const onSubmit = handleSubmit(async ({ oldPin, newPin }) => {
    try {
      await changePin(oldPin, newPin);
      await okDialog(confirm, "Change PIN Success", "Cool, your new PIN is saved!");
    } catch (e) {
      await failureDialog(confirm, logout, "Failed to change PIN", e);
    }
    reset();
    setTimeout(() => setFocus("oldPin"), 0);
  });
  return (
    <SecurityForm kind="stk-setting-change-pin" onSubmit={onSubmit} submit="Save" busy={formState.isSubmitting}>
      <PinField id="change-old" label="Current PIN" error={formState.errors.oldPin?.message} reg={register("oldPin")} />
      <PinField id="change-new" label="New PIN" error={formState.errors.newPin?.message} reg={register("newPin")} />
      <PinField id="change-confirm" label="Confirm New PIN" error={formState.errors.confirmPin?.message} reg={register("confirmPin")} />
    </SecurityForm>
  );
}

export default function ChangePinWidget({ record }: WidgetComponentProps) {
  const close = useCloseWidget(record.id);
  return (
    <Widget id={record.id} title="Change PIN" {...CHANGE_PIN_FRAME} noMax noResize>
      <ChangePinForm onClose={close} />
    </Widget>
  );
}
