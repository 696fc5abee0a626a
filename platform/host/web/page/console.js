// The console of a run: the programs' Shift-JIS with CR LF, a stream at a time, each line the catalogue has
// a meaning for followed by it in English, then the page's own lines; the run before folded away.
import { meaningOf } from "./catalogue.js";
import { $, el } from "./state.js";

const EARLIER = 20; // runs folded away, the oldest dropped
const decoding = () => [0, 1].map(() => ({ decoder: new TextDecoder("shift_jis"), held: "" }));
let streams = decoding();
let lineSoFar = ""; // the console's last line, as far as it has come
let consoleOf = null; // the command line of what the console shows

function endLine() {
  const meaning = meaningOf(lineSoFar);
  if (meaning) $("console").append(el("span", { className: "meaning", lang: "en", textContent: `  \u2014 ${meaning}` }));
  $("console").append("\n");
  lineSoFar = "";
}

export function print(stream, bytes) {
  const from = streams[stream];
  let text = from.held + from.decoder.decode(bytes, { stream: true });
  from.held = text.endsWith("\r") ? "\r" : ""; // a line end whose LF is still to come
  text = text.slice(0, text.length - from.held.length).replace(/\r\n/g, "\n");
  text.split("\n").forEach((part, i) => {
    if (i > 0) endLine();
    if (!part) return;
    $("console").append(el("span", { lang: "ja", textContent: part, className: stream ? "err" : "" }));
    lineSoFar += part;
  });
  const box = $("console-box");
  box.scrollTop = box.scrollHeight;
}

export const printText = (stream, text) => print(stream, new TextEncoder().encode(text));

export function pageLine(text) {
  if (lineSoFar) endLine();
  $("console").append(el("span", { className: "page", textContent: text }), "\n");
}

// The console cleared for a run of commandLine.
export function freshConsole(commandLine) {
  const now = $("console");
  if (consoleOf !== null) {
    $("earlier").append(el("details", {}, el("summary", { textContent: consoleOf }), el("pre", {}, ...now.childNodes)));
    while ($("earlier").children.length > EARLIER) $("earlier").firstElementChild.remove();
  }
  now.replaceChildren();
  consoleOf = `A>${commandLine}`;
  streams = decoding();
  lineSoFar = "";
}

// The run's console ended, with how it ended (" (status 0)") after its command line.
export function endConsole(how) {
  if (lineSoFar) endLine();
  consoleOf += how;
}
