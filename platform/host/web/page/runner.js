// A run: a command line on a fresh PC with the disk's files and the page as its devices, the files it
// wrote taken back onto the disk; one at a time, another asked for during a run waiting its turn.
import { firstView, programOf, viewOf } from "./catalogue.js";
import { endConsole, freshConsole, pageLine, print, printText } from "./console.js";
import { disk, putOn, sizeText, takeWritten } from "./disk.js";
import { dosPath, split } from "./dos_names.js";
import { makePictures, markSelected, showDisk, tiles } from "./gallery.js";
import { blank, screen, screenPng, screenPngComing } from "./monitor.js";
import { $, note, page, say } from "./state.js";

// A fresh emulated PC: an instance of the module compiled once, with the devices the page gives it; the
// names on its disk are the page's DOS names.
export function createPc(devices, options) {
  return createDosv({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(page.compiled, imports).then((instance) => receive(instance));
      return {};
    },
    dosv: { ...devices, dosPath },
    ...options,
  });
}

function takeKey() { return page.run && page.run.keys.length ? page.run.keys.shift() : -1; }

function keyWait() {
  page.phase = "key-wait";
  page.keyWaitMs = performance.now() - page.started;
  if (!page.run.next) say("Waiting for a key: press a key on the monitor or tap it; Escape or q from anywhere.");
  $("screen").scrollIntoView({ block: "nearest" });
  // The key is the monitor's, unless a picture of the gallery has the arrows.
  if (!document.activeElement?.closest(".picture")) page.monitor.focus({ preventScroll: true });
  makePictures();
}

// A fresh PC with the page as its devices: made ahead, so that a command starts at once.
export function makePc() {
  let module = null;
  const devices = { console: print, takeKey, keyWait, screen, screenPng, screenPngComing };
  return createPc(devices, {
    print: (text) => printText(0, text + "\n"),
    printErr: (text) => printText(1, text + "\n"),
    onExit: (code) => finish(module, code), // at the end of callMain, or later after a wait
  }).then((made) => (module = made));
}

// A command line run now, or, during a run, once that ends: it waits its turn (a key ends a wait for it),
// one at a time; another asked for meanwhile is refused in the status line. True when it runs or waits.
export function request(commandLine) {
  const line = commandLine.trim().split(/\s+/).filter(Boolean).join(" ");
  if (!line) return false;
  if (!page.compiled) {
    say(`Not run: ${line}. The emulated PC is not loaded.`);
    return false;
  }
  const run = page.run;
  if (!run) {
    start(line);
    return true;
  }
  if (run.next) {
    say(`Not run: ${line}. ${run.next} is already waiting to run after ${run.line}.`);
    return false;
  }
  run.next = line;
  run.keys.push(13);
  say(`Queued: ${line}, to run when ${run.line} ends.`);
  return true;
}

// A command line requested, and put in the command line when it runs or waits; a file's first view so.
export function offer(commandLine) {
  if (request(commandLine)) $("command").value = commandLine;
}
export function show(name) {
  const view = firstView(name);
  if (view) offer(view);
}

// The files the run wrote onto the disk, each said in the console, the first one's tile selected; then
// the command that waited for it, if one did.
function finish(module, code) {
  const ended = page.run;
  const wrote = takeWritten(module, ended.given);
  endConsole(` (status ${code})`);
  for (const name of wrote) pageLine(`Wrote ${name} (${sizeText(disk.get(name).bytes)}) on the disk.`);
  Object.assign(page, { status: code, runMs: performance.now() - page.started, runs: page.runs + 1, phase: "done" });
  say(`${ended.line} ended with status ${code}.`);
  if (wrote.length) page.selected = wrote[0];
  after(ended);
  if (wrote.length) tiles.get(wrote[0]).item.scrollIntoView({ block: "nearest" });
}

// The page once a run has ended, or could not start: a fresh PC made for the next one, the command that
// waited started (so that it has the machine before the gallery's pictures), the disk shown.
function after(ended) {
  page.run = null;
  page.nextPc = makePc();
  if (ended.next) start(ended.next);
  showDisk();
}

async function start(line) {
  const words = line.split(" ");
  freshConsole(line);
  note("");
  if (!programOf(words[0])) {
    printText(1, "Bad command or file name\r\n");
    endConsole(" (bad command)");
    say(`${line}: bad command or file name.`);
    return;
  }
  page.run = { line, keys: [], given: new Map(), next: null };
  Object.assign(page, { phase: "running", status: null, keyWaitMs: null, frames: 0, started: performance.now() });
  const view = viewOf(words);
  const file = view && dosPath(view.file);
  page.shown = disk.has(file) ? file : null;
  if (page.shown) page.selected = file;
  markSelected();
  const base = view && split((file || view.file.toUpperCase()).replace(/^.*[\\/]/, ""))[0];
  blank(`${view ? base + view.option : "SCREEN"}.png`);
  say(`Running ${line}…`);
  const module = await (page.nextPc || makePc());
  page.nextPc = null;
  page.instanceMs = performance.now() - page.started;
  page.run.given = putOn(module);
  try {
    module.callMain(words);
  } catch (e) {
    if (!(e && e.name === "ExitStatus")) {
      say(`${words[0]} failed: ${e}`);
      page.phase = "done";
      after(page.run);
    }
  }
}

$("prompt").addEventListener("submit", (e) => { e.preventDefault(); request($("command").value); });
