import { useEffect, useState } from "react";

import { invoke } from "../core";
import { getVersion } from "../plugins/app";
import { arch, platform, type } from "../plugins/os";
import { availableMonitors, currentMonitor, getCurrentWindow, type Monitor } from "../plugins/window";

export interface DeviceInfo {
  appVersion: string;
  platform: string;
  osType: string;
  arch: string;
  machineId: string;
  windowSize: { width: number; height: number } | null;
  availableMonitors: Monitor[];
  currentMonitor: Monitor | null;
}

export function useDeviceInfo(): DeviceInfo {
  const [info, setInfo] = useState<DeviceInfo>(() => ({
    appVersion: "",
    platform: platform(),
    osType: type(),
    arch: arch(),
    machineId: "",
    windowSize: null,
    availableMonitors: [],
    currentMonitor: null,
  }));
  useEffect(() => {
    let live = true;
    const update = (part: Partial<DeviceInfo>) => live && setInfo((i) => ({ ...i, ...part }));
    getVersion().then((appVersion) => update({ appVersion }), () => undefined);
    invoke<unknown>("get_machine_id").then(
      (id) => update({ machineId: String(id) }),
      (e: unknown) => console.error("Failed invoke get machine id", e),
    );
    getCurrentWindow()
      .innerSize()
      .then((s) => update({ windowSize: { width: s.width, height: s.height } }), () => undefined);
    availableMonitors().then((m) => update({ availableMonitors: m }), () => undefined);
    currentMonitor().then((m) => update({ currentMonitor: m }), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  return info;
}
