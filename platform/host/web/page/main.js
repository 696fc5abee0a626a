// The page around the emulated PC: its disk (files chosen, dropped or named in the address) as a gallery, a
// DOS prompt, the monitor, the console and the keyboard; each run a fresh PC. Here it starts: the module
// compiled once and the catalogue read, then the files and the command the address names.
import { load, shortcuts } from "./catalogue.js";
import { addFiles } from "./disk.js";
import { showDisk } from "./gallery.js";
import "./keys.js";
import { makePc, request } from "./runner.js";
import { $, page, say } from "./state.js";

async function startUp() {
  try {
    const compiled = fetch("dosv.wasm").then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
    [page.compiled] = await Promise.all([compiled, load()]);
  } catch (e) {
    say(`The emulated PC could not be loaded: ${e}`);
    return;
  }
  const params = new URLSearchParams(location.search);
  const added = await addFiles(params.getAll("file"), async (url) => {
    // A file of this site only: an address given to the page never makes it ask another.
    if (new URL(url, location.href).origin !== location.origin) throw new Error("not a file of this site");
    const r = await fetch(url);
    if (!r.ok) throw new Error(`HTTP ${r.status}`);
    return [decodeURIComponent(url.slice(url.lastIndexOf("/") + 1)), new Uint8Array(await r.arrayBuffer())];
  });
  page.nextPc = makePc();
  page.phase = "ready";
  page.readyMs = performance.now();
  say("Ready. Choose or drop a file, or type a command.");
  const commandLine = params.get("cmd");
  const offered = added.flatMap((name) => shortcuts(name));
  if (commandLine || offered.length) $("command").value = commandLine || offered[0];
  if (commandLine) request(commandLine); // its run first, the pictures after it
  showDisk();
  // Offline once opened: the site's files kept by a service worker (it fetches from this site only).
  if ("serviceWorker" in navigator) navigator.serviceWorker.register("sw.js").catch(() => {});
}
startUp();
