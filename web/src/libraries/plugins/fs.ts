// Files inside the permitted folders (plugin:fs). Contents cross the bridge as base64 text.
import { invoke } from "../core";

/** The folders a relative path may be taken from. */
export enum BaseDirectory {
  AppConfig = "AppConfig",
  AppData = "AppData",
  AppLocalData = "AppLocalData",
  AppCache = "AppCache",
  AppLog = "AppLog",
  Download = "Download",
  Home = "Home",
  Resource = "Resource",
}

export interface FileOptions {
  baseDir?: BaseDirectory;
}

const CHUNK = 0x8000;

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function pathArgs(path: string, options?: FileOptions): Record<string, unknown> {
  return options?.baseDir ? { path, options: { baseDir: options.baseDir } } : { path };
}

export async function readFile(path: string, options?: FileOptions): Promise<Uint8Array> {
  return base64ToBytes(await invoke<string>("plugin:fs|read_file", pathArgs(path, options)));
}

export async function readTextFile(path: string, options?: FileOptions): Promise<string> {
  return new TextDecoder().decode(await readFile(path, options));
}

export function writeFile(path: string, data: Uint8Array, options?: FileOptions): Promise<void> {
  return writeBase64File(path, bytesToBase64(data), options);
}

/** Contents that arrive as base64 text go over as they are: the core decodes them, once. */
export function writeBase64File(path: string, base64: string, options?: FileOptions): Promise<void> {
  return invoke<void>("plugin:fs|write_file", { ...pathArgs(path, options), data: base64 });
}
