// The native log (plugin:log): lines of the page's console in the program's log file.
import { invoke } from "../core";

export enum LogLevel {
  Trace = 1,
  Debug = 2,
  Info = 3,
  Warn = 4,
  Error = 5,
}

export function log(level: LogLevel, message: string): Promise<void> {
  return invoke<void>("plugin:log|log", { level, message });
}

export const trace = (message: string) => log(LogLevel.Trace, message);
export const debug = (message: string) => log(LogLevel.Debug, message);
export const info = (message: string) => log(LogLevel.Info, message);
export const warn = (message: string) => log(LogLevel.Warn, message);
export const error = (message: string) => log(LogLevel.Error, message);
