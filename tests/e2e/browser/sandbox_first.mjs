// Starts the sandbox a flow names in the sandbox.json of its folder (startSandbox's options) and keeps
// it until ended, for ./run, which starts it before the program: the program's first calls at its
// start (the application token) then find the broker up, as a user's program finds the broker, and
// the flow's own startSandbox finds its servers running. Prints "sandbox ready" once they answer.
import { readFileSync } from "node:fs";

// support.mjs wants the program's address, which does not exist yet; none of this uses it.
process.env.KOVRAPLUS_URL ||= "http://127.0.0.1:9/?token=none";
const { startSandbox } = await import("./support.mjs");

const servers = await startSandbox(JSON.parse(readFileSync(process.argv[2], "utf8")));
if (servers.missing) {
  console.log(`sandbox missing: ${servers.missing}`);
  process.exit(0);
}
console.log("sandbox ready");
const end = async () => {
  await servers.stop();
  process.exit(0);
};
process.on("SIGTERM", end);
process.on("SIGINT", end);
setInterval(() => undefined, 1 << 30);
