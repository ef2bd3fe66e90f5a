// The devices registered to the customer's login: `get_my_devices`.
import { invoke } from "../../../libraries/core";

export interface MyDevice {
  clientDeviceId: string;
  deviceType: string;
  deviceSeries: string;
  isTrustedDevice: boolean;
  lastUsedAt?: string | null;
  location?: string;
}

export interface MyDevicesAnswer {
  status?: number;
  message?: string;
  data?: MyDevice[] | null;
}

export const getMyDevices = () => invoke<MyDevicesAnswer>("get_my_devices");
