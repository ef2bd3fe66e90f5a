// The remove-all confirmation of the fund favourites: ask, run the removal with the table's
// loading flag up, then say it is done. The removal itself belongs to the fund watchlist, which
// hands it in as `removeAll`; a removal that rejects leaves the question on screen.
import { useState, type ReactNode } from "react";

import { Icon } from "./icons";
import "./common.css";

export interface PopconfirmProps {
  title: ReactNode;
  isOpen: boolean;
  handleClose: () => void;
  handleSuccess: () => void;
  confirmationDesc: ReactNode;
  successDesc: ReactNode;
  setLoadingTable: (loading: boolean) => void;
  removeAll: () => Promise<void>;
}

export function Popconfirm({
  title,
  isOpen,
  handleClose,
  handleSuccess,
  confirmationDesc,
  successDesc,
  setLoadingTable,
  removeAll,
}: PopconfirmProps) {
  const [running, setRunning] = useState(false);
  const [done, setDone] = useState(false);
  if (!isOpen) return null;

  const onYes = async () => {
    setRunning(true);
    setLoadingTable(true);
    try {
      await removeAll();
      setDone(true);
    } catch (e) {
      console.error("Failed to remove all favourite funds", e);
    } finally {
      setLoadingTable(false);
      setRunning(false);
    }
  };

  const onOk = () => {
    handleClose();
    handleSuccess();
    setDone(false);
  };

  return (
    <div
      data-testid="popconfirm-backdrop"
      style={{ position: "fixed", inset: 0, background: "rgba(0, 0, 0, 0.5)", zIndex: 1000, display: "flex", alignItems: "center", justifyContent: "center" }}
    >
      <div role="dialog" aria-modal="true" className="kp-popconfirm" style={{ width: 288 }}>
        {done ? (
          <>
            <Icon name="check-circle" size={40} style={{ color: "#00A807" }} />
            <p className="kp-popconfirm-text">{successDesc}</p>
            <div className="kp-confirm-actions">
              <button type="button" className="kp-confirm-ok" onClick={onOk}>
                OK
              </button>
            </div>
          </>
        ) : (
          <>
            <h2 className="kp-popconfirm-title">{title}</h2>
            <Icon name="cross-circle" size={40} style={{ color: "#E0342B" }} />
            <p className="kp-popconfirm-text">{confirmationDesc}</p>
            <div className="kp-confirm-actions">
              <button type="button" className="kp-confirm-cancel" disabled={running} onClick={handleClose}>
                No
              </button>
              <button type="button" className="kp-confirm-ok" disabled={running} onClick={onYes}>
                {running ? "Loading" : "Yes"}
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
