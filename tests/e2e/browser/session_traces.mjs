// What a signed-in session leaves on the machine, for the flows that check that a sign-out ends it:
// the program's connections to the sandbox's servers, and the profile's files holding a secret.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";

// The push service's port for the installations' listeners.
export const PUSH_CONNECTION_PORT = Number(process.env.KOVRAPLUS_SANDBOX_PUSH_CONNECTION_PORT || 5228);

/** The established TCP connections to a local server's port, from /proc (IPv4 and IPv6). */
export function connectionsTo(server) {
  const port = server.toString(16).toUpperCase().padStart(4, "0");
  let count = 0;
  for (const table of ["/proc/net/tcp", "/proc/net/tcp6"]) {
    if (!existsSync(table)) continue;
    for (const line of readFileSync(table, "utf8").split("\n").slice(1)) {
      const fields = line.trim().split(/\s+/);
      // remote address (ip:port) and state (01: established)
      if (fields.length > 3 && fields[2].endsWith(`:${port}`) && fields[3] === "01") count += 1;
    }
  }
  return count;
}

/** Every file under `dir` whose bytes hold `needle`. */
export function filesHolding(dir, needle) {
  const found = [];
  if (!dir || !existsSync(dir)) return found;
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    const info = statSync(path);
    if (info.isDirectory()) found.push(...filesHolding(path, needle));
    else if (info.isFile() && readFileSync(path).includes(needle)) found.push(path);
  }
  return found;
}

/** The files of the program's profile (its data, config and cache folders) that hold `secret`. */
export const profileFilesHolding = (secret) =>
  [process.env.XDG_DATA_HOME, process.env.XDG_CONFIG_HOME, process.env.XDG_CACHE_HOME].flatMap((dir) => filesHolding(dir, secret));
