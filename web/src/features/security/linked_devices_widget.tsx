// Perangkat Terhubung: the devices registered to the login, the trusted ones and this one marked.
// It only reads; removing a device is done elsewhere.
import { useEffect, useState } from "react";

import { SHORT_MONTHS } from "../../components/pickers/date_rules";
import { useConfirm } from "../../components/common/confirm";
import { Icon } from "../../components/common/icons";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { getMyDevices, type MyDevice } from "./api/my_devices";
import "./security.css";
import { getDeviceInfo } from "../../libraries/commands.generated";

export const WARNING_TEXT =
  "Apabila terdapat perangkat yang tidak dikenali, segera hapus perangkat tersebut dan ganti password akun kamu di perangkat kamu.";
export const LOCATION_TEXT =
  "Informasi lokasi ketika login didasarkan pada perkiraan dari penyedia layanan internet kamu. Perkiraan ini memungkinkan lokasi tidak selalu akurat, sehingga lokasi yang ditampilkan bisa berupa kota terdekat.";

const two = (n: number) => String(n).padStart(2, "0");

/** "dd MMM yyyy, HH:mm:ss" in local time; the text itself when it is no time. */
export function lastUsedText(at: string): string {
  const d = new Date(at);
  if (Number.isNaN(d.getTime())) return at;
  return `${two(d.getDate())} ${SHORT_MONTHS[d.getMonth()]} ${d.getFullYear()}, ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

function DeviceEntry({ device, current }: { device: MyDevice; current: boolean }) {
  return (
    <li className="kp-device" data-testid="linked-device" data-device-id={device.clientDeviceId}>
      <span className="kp-device-icon" data-icon={device.deviceType === "DESKTOP" ? "desktop" : "mobile"}>
        <Icon name={device.deviceType === "DESKTOP" ? "desktop" : "mobile"} size={20} />
      </span>
      <div className="kp-device-text">
        <div className="kp-device-name">
          <span>{device.deviceSeries}</span>
          {device.isTrustedDevice && (
            <span className="kp-device-trusted">
              <Icon name="check-circle" size={12} /> Trusted
            </span>
          )}
          {current && (
            <span className="kp-device-current">
              <Icon name="dot" size={10} /> Perangkat ini
            </span>
          )}
        </div>
        {device.lastUsedAt && <div>Login pada {lastUsedText(device.lastUsedAt)}</div>}
        {device.location && <div>{device.location}</div>}
      </div>
    </li>
  );
}

function DeviceList() {
  const confirm = useConfirm();
  const [devices, setDevices] = useState<MyDevice[]>([]);
  const [machineId, setMachineId] = useState("");

  useEffect(() => {
    let live = true;
    getMyDevices().then(
      (answer) => live && setDevices(Array.isArray(answer?.data) ? answer.data : []),
      (e: unknown) => console.error("Failed invoke get my devices", e),
    );
    getDeviceInfo<{ machineId?: string }>().then(
      (info) => live && setMachineId(String(info?.machineId ?? "")),
      (e: unknown) => console.error("Failed invoke get device info", e),
    );
    return () => {
      live = false;
    };
  }, []);

  const explain = () => void confirm({ title: "Cara Lokasi Ditentukan", message: LOCATION_TEXT, confirmText: "Tutup", confirmOnly: true });

  return (
    <div className="kp-linked-devices" data-testid="linked-devices">
      <div className="kp-device-warning" role="note">
        <Icon name="warning" size={14} />
        <span>{WARNING_TEXT}</span>
      </div>
      <ul className="kp-device-list">
        {devices.map((d) => (
          <DeviceEntry key={d.clientDeviceId} device={d} current={machineId !== "" && d.clientDeviceId === machineId} />
        ))}
      </ul>
      <button type="button" className="kp-device-how" onClick={explain}>
        Cara lokasi ditentukan
      </button>
    </div>
  );
}

export default function LinkedDevicesWidget({ record }: WidgetComponentProps) {
  return (
    <Widget id={record.id} title="Perangkat Terhubung" width={record.width} height={record.height}>
      <DeviceList />
    </Widget>
  );
}
