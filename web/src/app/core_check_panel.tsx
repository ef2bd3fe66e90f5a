// A panel that drives the call module by hand: invoke a command, listen to events, emit them. The
// page shows it only when its address asks for it ("?e2e=1"); the browser and window tests use it
// to reach the core exactly as the page's own code does.
import { useEffect, useRef, useState } from "react";

import { ComponentToCanvas } from "../components/capture/component_to_canvas";
import { screenshotElement } from "../libraries/screenshot_element";
import { emit, emitTo, invokeByName, listen, type UnlistenFn } from "../libraries/core";
import { bodyMessage } from "../libraries/request_error";

// `n` counts the answers so far: a test waits for the next one, not for a state it may already see.
// `reason` is what a caller makes of a failed request: the message in the server's answer.
type Outcome = { state: "idle" | "waiting" | "ok" | "error"; text: string; n: number; reason?: string };

function parseJson(text: string): unknown {
  return text.trim() === "" ? undefined : JSON.parse(text);
}

function show(value: unknown): string {
  return value === undefined ? "undefined" : JSON.stringify(value);
}

export function CoreCheckPanel() {
  const cmd = useRef<HTMLInputElement>(null);
  const args = useRef<HTMLTextAreaElement>(null);
  const listenEvent = useRef<HTMLInputElement>(null);
  const emitEvent = useRef<HTMLInputElement>(null);
  const emitPayload = useRef<HTMLTextAreaElement>(null);
  const emitTarget = useRef<HTMLInputElement>(null);
  const unlistens = useRef<UnlistenFn[]>([]);
  const [result, setResult] = useState<Outcome>({ state: "idle", text: "", n: 0 });
  const [emitted, setEmitted] = useState<Outcome>({ state: "idle", text: "", n: 0 });
  const [listening, setListening] = useState<string[]>([]);
  const [heard, setHeard] = useState<string[]>([]);

  useEffect(
    () => () => {
      for (const stop of unlistens.current.splice(0)) stop();
    },
    [],
  );

  const runInvoke = () => {
    let parsed: unknown;
    try {
      parsed = parseJson(args.current?.value ?? "");
    } catch (e) {
      setResult((r) => ({ state: "error", text: show(String(e)), n: r.n + 1 }));
      return;
    }
    setResult((r) => ({ ...r, state: "waiting", text: "" }));
    invokeByName<unknown>(cmd.current?.value ?? "", (parsed ?? {}) as Record<string, unknown>).then(
      (value) => setResult((r) => ({ state: "ok", text: show(value), n: r.n + 1 })),
      (error: unknown) =>
        setResult((r) => ({ state: "error", text: show(error), n: r.n + 1, reason: bodyMessage(error) ?? "" })),
    );
  };

  const runListen = () => {
    const event = listenEvent.current?.value ?? "";
    listen<unknown>(event, (e) => setHeard((h) => [...h, `${e.event} ${show(e.payload)}`])).then(
      (stop) => {
        unlistens.current.push(stop);
        setListening((l) => [...l, event]);
      },
      (error: unknown) => setListening((l) => [...l, `refused ${event}: ${show(error)}`]),
    );
  };

  const runEmit = () => {
    let payload: unknown;
    try {
      payload = parseJson(emitPayload.current?.value ?? "");
    } catch (e) {
      setEmitted((r) => ({ state: "error", text: show(String(e)), n: r.n + 1 }));
      return;
    }
    const event = emitEvent.current?.value ?? "";
    const target = emitTarget.current?.value ?? "";
    setEmitted((r) => ({ ...r, state: "waiting", text: "" }));
    (target ? emitTo(target, event, payload) : emit(event, payload)).then(
      () => setEmitted((r) => ({ state: "ok", text: "sent", n: r.n + 1 })),
      (error: unknown) => setEmitted((r) => ({ state: "error", text: show(error), n: r.n + 1 })),
    );
  };

  return (
    <section id="core-check" aria-label="Core check" style={{ fontSize: 14, padding: 16, textAlign: "left" }}>
      <div>
        <input id="core-cmd" aria-label="Command" placeholder="command" ref={cmd} />
        <textarea id="core-args" aria-label="Arguments" placeholder="{}" ref={args} />
        <button id="core-invoke" type="button" onClick={runInvoke}>
          Invoke
        </button>
        <output
          id="core-result"
          aria-label="Result"
          data-state={result.state}
          data-answers={result.n}
          data-reason={result.reason ?? ""}
        >
          {result.text}
        </output>
      </div>
      <div>
        <input id="core-listen-event" aria-label="Event to listen to" ref={listenEvent} />
        <button id="core-listen" type="button" onClick={runListen}>
          Listen
        </button>
        <output id="core-listening" aria-label="Listening" data-count={listening.length}>
          {listening.join(",")}
        </output>
      </div>
      <div>
        <input id="core-emit-event" aria-label="Event to emit" ref={emitEvent} />
        <textarea id="core-emit-payload" aria-label="Payload" ref={emitPayload} />
        <input id="core-emit-target" aria-label="Target window" placeholder="every window" ref={emitTarget} />
        <button id="core-emit" type="button" onClick={runEmit}>
          Emit
        </button>
        <output id="core-emitted" aria-label="Emitted" data-state={emitted.state} data-answers={emitted.n}>
          {emitted.text}
        </output>
      </div>
      <ul id="core-heard" aria-label="Heard">
        {heard.map((h, i) => (
          <li key={i}>{h}</li>
        ))}
      </ul>
      <CaptureCheck />
    </section>
  );
}

// The two picture makers the widgets use, on boxes of known colours: the element capture (the
// window photographed by the core) and the component picture (drawn by the page).
function CaptureCheck() {
  const [shot, setShot] = useState<Outcome>({ state: "idle", text: "", n: 0 });
  const [drawing, setDrawing] = useState(false);
  const runCapture = () => {
    setShot((r) => ({ ...r, state: "waiting", text: "" }));
    screenshotElement("capture-target").then(
      (url) => setShot((r) => ({ state: "ok", text: url, n: r.n + 1 })),
      (error: unknown) => setShot((r) => ({ state: "error", text: show(String(error)), n: r.n + 1 })),
    );
  };
  return (
    <div id="capture-check">
      <div id="capture-target" style={{ width: 120, height: 60, background: "#1e90ff" }} />
      <button id="capture-element" type="button" onClick={runCapture}>
        Capture element
      </button>
      <output id="capture-result" aria-label="Capture" data-state={shot.state} data-answers={shot.n}>
        {shot.text}
      </output>
      <button id="capture-draw" type="button" onClick={() => setDrawing(true)}>
        Draw component
      </button>
      {drawing && (
        <div id="capture-drawn" style={{ width: 120 }}>
          <ComponentToCanvas baseWidth={120} baseHeight={60}>
            <div style={{ width: 120, height: 60, background: "#ff8c00" }} />
          </ComponentToCanvas>
        </div>
      )}
    </div>
  );
}
