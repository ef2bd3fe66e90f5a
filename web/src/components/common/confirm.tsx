// The confirmation service: `confirm(options)` shows one question and resolves true (confirm
// button, Enter) or false (cancel, Escape, a click on the backdrop). The dialog form (Radix
// Dialog, in a portal above everything) serves the page; the layer form is a fixed layer inside a
// widget frame. One request shows at a time: a new request answers the one on screen with false.
import * as Dialog from "@radix-ui/react-dialog";
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";

import "./common.css";

export interface ConfirmOptions {
  title?: string;
  message?: ReactNode;
  renderMessage?: ReactNode;
  confirmText?: string;
  cancelText?: string;
  /** A CSS colour of the confirm button; blue when missing. */
  confirmColor?: string;
  /** A CSS width; the dialog's full width (up to its maximum) when missing. */
  width?: number | string;
  confirmOnly?: boolean;
}

export type Confirm = (options: ConfirmOptions) => Promise<boolean>;

const ConfirmContext = createContext<Confirm | null>(null);

export function useConfirm(): Confirm {
  const confirm = useContext(ConfirmContext);
  if (!confirm) throw new Error("useConfirm must be used within ConfirmProvider");
  return confirm;
}

/** Above every widget and modal. */
export const CONFIRM_Z_INDEX = 2_147_483_000;

interface Request {
  options: ConfirmOptions;
  resolve: (answer: boolean) => void;
}

function Body({ options, answer }: { options: ConfirmOptions; answer: (yes: boolean) => void }) {
  return (
    <>
      <div className="kp-confirm-body">
        {options.message !== undefined && <p style={{ margin: 0 }}>{options.message}</p>}
        {options.renderMessage}
      </div>
      <div className="kp-confirm-actions">
        {!options.confirmOnly && (
          <button type="button" className="kp-confirm-cancel" onClick={() => answer(false)}>
            {options.cancelText ?? "Cancel"}
          </button>
        )}
        <button
          type="button"
          className="kp-confirm-ok"
          style={options.confirmColor ? { background: options.confirmColor } : undefined}
          onClick={() => answer(true)}
        >
          {options.confirmText ?? "Confirm"}
        </button>
      </div>
    </>
  );
}

export function ConfirmProvider({ useDialog = false, children }: { useDialog?: boolean; children?: ReactNode }) {
  const [request, setRequest] = useState<Request | null>(null);
  const current = useRef<Request | null>(null);

  const confirm = useCallback<Confirm>(
    (options) =>
      new Promise<boolean>((resolve) => {
        current.current?.resolve(false);
        const next = { options, resolve };
        current.current = next;
        setRequest(next);
      }),
    [],
  );

  const answer = useCallback((yes: boolean) => {
    const r = current.current;
    current.current = null;
    setRequest(null);
    r?.resolve(yes);
  }, []);

  // A request still open when the provider goes is answered, so no caller waits forever.
  useEffect(() => () => current.current?.resolve(false), []);

  // Enter confirms, wherever the focus is inside the page.
  useEffect(() => {
    if (!request) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Enter") {
        e.preventDefault();
        answer(true);
      } else if (e.key === "Escape" && !useDialog) {
        answer(false);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [request, answer, useDialog]);

  const options = request?.options;
  const title = options?.title ?? "Confirm";
  const boxStyle = options?.width !== undefined ? { width: options.width } : undefined;

  return (
    <ConfirmContext.Provider value={confirm}>
      {children}
      {useDialog ? (
        <Dialog.Root open={request !== null} onOpenChange={(open) => !open && answer(false)}>
          <Dialog.Portal>
            <Dialog.Overlay
              className="global"
              data-testid="confirm-backdrop"
              style={{ position: "fixed", inset: 0, background: "rgba(0, 0, 0, 0.5)", zIndex: CONFIRM_Z_INDEX }}
            />
            <Dialog.Content
              className="kp-confirm global"
              aria-describedby={undefined}
              style={{
                position: "fixed",
                top: "50%",
                left: "50%",
                transform: "translate(-50%, -50%)",
                zIndex: CONFIRM_Z_INDEX,
                ...boxStyle,
              }}
            >
              <Dialog.Title className="kp-confirm-title">{title}</Dialog.Title>
              {options && <Body options={options} answer={answer} />}
            </Dialog.Content>
          </Dialog.Portal>
        </Dialog.Root>
      ) : (
        options && (
          <div
            data-testid="confirm-backdrop"
            onMouseDown={(e) => e.target === e.currentTarget && answer(false)}
            style={{
              position: "fixed",
              inset: 0,
              background: "rgba(0, 0, 0, 0.5)",
              zIndex: CONFIRM_Z_INDEX,
              display: "flex",
              alignItems: "center",
              justifyContent: "center",
            }}
          >
            <div role="dialog" aria-modal="true" aria-label={title} className="kp-confirm global" style={boxStyle}>
              <h2 className="kp-confirm-title">{title}</h2>
              <Body options={options} answer={answer} />
            </div>
          </div>
        )
      )}
    </ConfirmContext.Provider>
  );
}
