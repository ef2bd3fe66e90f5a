// Updates of the program (plugin:updater).
import { invoke } from "../core";

interface UpdateMetadata {
  rid: number;
  version: string;
  currentVersion: string;
  date?: string;
  body?: string;
}

export class Update {
  readonly version: string;
  readonly currentVersion: string;
  readonly date?: string;
  readonly body?: string;
  private readonly rid: number;

  constructor(metadata: UpdateMetadata) {
    this.rid = metadata.rid;
    this.version = metadata.version;
    this.currentVersion = metadata.currentVersion;
    this.date = metadata.date;
    this.body = metadata.body;
  }

  /** Downloads, verifies and installs the update; the program relaunches afterwards. */
  downloadAndInstall(): Promise<void> {
    return invoke<void>("plugin:updater|download_and_install", { rid: this.rid });
  }
}

/** The update on offer, or null when there is none. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>("plugin:updater|check", {});
  return metadata ? new Update(metadata) : null;
}
