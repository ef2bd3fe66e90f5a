// This machine's device record (`get_device_info`): its machine id is the device id the login sends.
import { invoke } from "../../../libraries/core";

export const getDeviceInfo = () => invoke<{ machineId?: string }>("get_device_info");
