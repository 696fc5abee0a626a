// The page around the emulated PC: its disk (files chosen, dropped or named in
// the address, each under a DOS name) shown as a gallery, a DOS prompt, the
// monitor (a canvas), the console and the keyboard. Each run is a fresh PC: a
// new instance of the one compiled module.
"use strict";
(() => {
  const $ = (id) => document.getElementById(id);
  const monitor = $("monitor");
  const disk = new Map(); // DOS name -> { bytes, original, made }: the name it came with; made when a run wrote it
  const tiles = new Map(); // DOS name -> { item, bytes, url }: its place in the gallery, made again only when it changes
  // Where the page is, for scripts and tests: loading, ready, running, key-wait, done; the file on the
  // monitor (shown), and the one whose tile is marked (selected: the file of the last run, shown or written).
  const state = { phase: "loading", status: null, runs: 0, frames: 0, readyMs: null, instanceMs: null, keyWaitMs: null,
                  runMs: null, shown: null, selected: null, pictures: 0 };
  state.monitor = monitor;
  window.dosvPage = state;

  let compiled = null;
  let catalogue = null;
  let nextPc = null; // the next run's fresh PC, made while the page waits for a command
  // The run in progress, or null: { line, keys: the keys for its waits, given: the files it was given
  // (DOS name -> bytes), next: the command line to run when it ends }.
  let run = null;
  let shot = null; // the screen to save: { png: Uint8Array or null (the canvas then), name }

  const say = (text) => { $("status").textContent = text; $("status").title = text; };
  const warn = (text) => { $("message").textContent = text; };
  const note = (text) => { $("note").textContent = text; };

  // --- the catalogue: programs, views, kinds of file, and so each file's shortcuts -----------------

  function split(name) {
    const dot = name.lastIndexOf(".");
    return dot > 0 ? [name.slice(0, dot), name.slice(dot + 1)] : [name, ""];
  }

  // For a file of a kind: the kind's own view (what a gallery runs), then its other views
  // ("kalve NAME -8"), then each converter of it ("MORVISK NAME BASE.BMP"), in the catalogue's order.
  function shortcuts(name) {
    if (!catalogue) return [];
    const [base, ext] = split(name);
    const kind = catalogue.kinds.find((k) => k.extension.toUpperCase() === ext.toUpperCase());
    if (!kind) return [];
    const views = catalogue.programs.flatMap((p) => (p.views || []).filter((v) => v.kind === kind.extension)
      .map((v) => ({ own: v.option === kind.view, command: `${p.name} ${name} ${v.option}` })))
      .sort((a, b) => b.own - a.own).map((v) => v.command); // a stable sort: the others as they were
    const converters = catalogue.programs.filter((p) => p.converts && p.converts.kind === kind.extension)
      .map((p) => `${p.name} ${name} ${base}.${p.converts.to}`);
    return [...views, ...converters];
  }

  const programOf = (word) => catalogue &&
    catalogue.programs.find((p) => p.name.toLowerCase() === word.toLowerCase().replace(/\.exe$/, ""));

  // A view's command line: its program, file and option, or null.
  function viewOf(words) {
    const p = words.length && programOf(words[0]);
    const option = words.slice(1).find((w) => w.startsWith("-"));
    const file = words.slice(1).find((w) => !w.startsWith("-"));
    if (!p || !p.views || !file || !p.views.some((v) => v.option === option)) return null;
    return { program: p.name, file, option };
  }

  const firstView = (name) => shortcuts(name).find((c) => viewOf(c.split(" ")));

  // --- DOS names ---------------------------------------------------------------------------------

  const refused = /[^A-Z0-9!#$%&'()\-@^_`{}~]/gu; // after upper case: what DOS takes in a name, and no more
  const devices = new Set(["CON", "PRN", "AUX", "NUL", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2",
                           "LPT3"]);

  // The name a file chosen as original has on the disk: itself in upper case when DOS can hold it;
  // else each letter DOS refuses made "_", the name cut to eight letters and the extension to three.
  // When a file that came with another name has that already (its own, or the same DOS name made of
  // another), or a run made it, the name ends with ~1, ~2, ...: a file is replaced only by the one it
  // came as, dropped or chosen again.
  function dosName(original) {
    const [rawBase, rawExt] = split(original);
    const clean = (s, most) => [...s.toUpperCase().replace(refused, "_")].slice(0, most).join("");
    let base = clean(rawBase, 8) || "_";
    const ext = clean(rawExt, 3);
    if (devices.has(base)) base = base.slice(0, 7) + "_";
    const join = (b) => (ext ? `${b}.${ext}` : b);
    const held = (name) => disk.has(name) && (disk.get(name).made || disk.get(name).original !== original);
    const stem = base;
    for (let n = 1; held(join(base)); ++n) base = `${stem.slice(0, 8 - `~${n}`.length)}~${n}`;
    return join(base);
  }

  // --- the disk and its gallery ------------------------------------------------------------------

  function download(bytes, made) {
    if (made && made.bytes === bytes) return made.url;
    if (made) URL.revokeObjectURL(made.url);
    return URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  }

  function same(a, b) {
    if (a.length !== b.length) return false;
    const words = (x) => new Int32Array(x.buffer, x.byteOffset, x.length >> 2); // compared four bytes at a time
    const aligned = a.byteOffset % 4 === 0 && b.byteOffset % 4 === 0;
    const wa = aligned ? words(a) : a, wb = aligned ? words(b) : b;
    for (let i = 0; i < wa.length; ++i) if (wa[i] !== wb[i]) return false;
    for (let i = aligned ? wa.length * 4 : a.length; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  const names = () => [...disk.keys()].sort();
  const sizeText = (bytes) => `${bytes.length.toLocaleString("en")} bytes`;

  function makeTile(name, file) {
    const item = document.createElement("li");
    item.className = "tile";
    item.dataset.name = name;
    const view = firstView(name);
    const picture = document.createElement(view ? "button" : "span");
    picture.className = "picture";
    if (view) {
      picture.type = "button";
      picture.setAttribute("aria-label", `Show ${name} on the monitor (${view})`);
      picture.addEventListener("click", () => show(name));
    }
    const label = document.createElement("span");
    label.className = "placeholder";
    label.textContent = split(name)[1] || "file";
    picture.append(label);
    const title = document.createElement("span");
    title.className = "name";
    title.textContent = name;
    if (file.original.toUpperCase() !== name) {
      const original = document.createElement("span");
      original.className = "original";
      original.textContent = file.original;
      original.title = "The name it came with";
      title.append(" ", original);
    }
    const size = document.createElement("span");
    size.className = "size";
    size.textContent = sizeText(file.bytes);
    const runs = document.createElement("span");
    runs.className = "runs";
    for (const c of shortcuts(name)) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = c;
      button.addEventListener("click", () => { if (request(c)) $("command").value = c; });
      runs.append(button);
    }
    const link = document.createElement("a");
    link.download = name;
    link.textContent = "Download";
    link.setAttribute("aria-label", `Download ${name}`);
    item.append(picture, title, size, runs, link);
    return item;
  }

  function showDisk() {
    const list = $("disk");
    for (const [name, tile] of tiles) if (!disk.has(name)) { URL.revokeObjectURL(tile.url); tiles.delete(name); }
    for (const [name, file] of disk) {
      let tile = tiles.get(name);
      if (tile && tile.bytes === file.bytes) continue;
      const item = makeTile(name, file);
      const url = download(file.bytes, tile);
      item.querySelector("a").href = url;
      if (tile) tile.item.replaceWith(item);
      tile = { item, bytes: file.bytes, url };
      tiles.set(name, tile);
      pictures.push(name);
    }
    const order = names().map((n) => tiles.get(n).item);
    if (order.some((item, i) => list.children[i] !== item)) list.replaceChildren(...order);
    markSelected();
    picturesNext();
  }

  function markSelected() {
    for (const [name, tile] of tiles) {
      if (name === state.selected) tile.item.setAttribute("aria-current", "true");
      else tile.item.removeAttribute("aria-current");
    }
  }

  function addFiles(named) { // [original name, bytes] pairs; gives their DOS names
    const added = [];
    for (const [original, bytes] of named) {
      const name = dosName(original);
      disk.set(name, { bytes, original });
      added.push(name);
    }
    return added;
  }

  async function readChosen(files) {
    warn("");
    const read = [];
    for (const file of files) {
      try {
        read.push([file.name, new Uint8Array(await file.arrayBuffer())]);
      } catch (e) {
        warn(`${file.name} could not be read: ${e.message || e}`);
      }
    }
    const added = addFiles(read);
    showDisk();
    // The first that has a view, on the monitor at once: the gallery may be below the fold.
    const first = added.find((name) => firstView(name));
    if (first) show(first);
  }

  $("choose").addEventListener("change", (e) => readChosen(e.target.files));
  const drop = $("drop");
  for (const on of ["dragenter", "dragover"])
    document.addEventListener(on, (e) => { e.preventDefault(); drop.classList.add("over"); });
  document.addEventListener("dragleave", () => drop.classList.remove("over"));
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    drop.classList.remove("over");
    readChosen(e.dataTransfer.files);
  });

  // --- the gallery's pictures: each file's first view, run on a fresh PC of its own ----------------

  const pictures = []; // names whose picture is to be made
  let picturing = false;
  const THUMB = 160; // a picture is at most this wide: the screen divided by a whole number

  // The screen scaled down by the smallest whole divisor that makes it at most THUMB wide, each
  // pixel the one nearest the centre of the block it stands for.
  function scaledDown(pixels, width, height) {
    const d = Math.ceil(width / THUMB), w = Math.floor(width / d), h = Math.floor(height / d), half = d >> 1;
    const source = new Uint32Array(pixels.buffer, pixels.byteOffset, width * height);
    const out = new Uint32Array(w * h);
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x) out[y * w + x] = source[(y * d + half) * width + x * d + half];
    return new ImageData(new Uint8ClampedArray(out.buffer), w, h);
  }

  // The screen at the first key wait of command, on a PC whose disk holds that one file; no key wait
  // is shown: the key is there at once.
  function screenOf(name, bytes, commandLine) {
    return new Promise((resolve) => {
      let last = null, atWait = null;
      createDosv({
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance));
          return {};
        },
        dosv: {
          console() {},
          takeKey: () => 13,
          keyWait() { if (!atWait) atWait = last; },
          screen(pixels, width, height) { last = pixels ? { pixels: new Uint8ClampedArray(pixels), width, height } : null; },
        },
        print() {},
        printErr() {},
        onExit: () => resolve(atWait),
      }).then((module) => {
        module.FS.writeFile("/" + name, bytes);
        module.FS.chdir("/");
        try {
          module.callMain(commandLine.split(" "));
        } catch (e) {
          if (!(e && e.name === "ExitStatus")) resolve(null);
        }
      }, () => resolve(null));
    });
  }

  // A picture the browser itself can read (the converters' BMPs), at its own size.
  async function imageOf(bytes) {
    try {
      const bitmap = await createImageBitmap(new Blob([bytes]));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext("2d");
      ctx.drawImage(bitmap, 0, 0);
      return { pixels: ctx.getImageData(0, 0, bitmap.width, bitmap.height).data, width: bitmap.width,
               height: bitmap.height };
    } catch (e) {
      return null;
    }
  }

  // One picture at a time, and none while a command runs, but for its key wait: a run has the
  // machine to itself.
  async function picturesNext() {
    if (picturing || (run && state.phase !== "key-wait") || !compiled || !pictures.length) return;
    picturing = true;
    const name = pictures.shift();
    const tile = tiles.get(name);
    if (tile) {
      const view = firstView(name);
      const screen = view ? await screenOf(name, tile.bytes, view) : await imageOf(tile.bytes);
      if (screen && tiles.get(name) === tile) {
        const small = scaledDown(screen.pixels, screen.width, screen.height);
        const canvas = document.createElement("canvas");
        canvas.width = small.width;
        canvas.height = small.height;
        canvas.getContext("2d").putImageData(small, 0, 0);
        canvas.className = view ? "shown-4-3" : "";
        canvas.setAttribute("aria-hidden", "true");
        tile.item.querySelector(".picture").replaceChildren(canvas);
        state.pictures += 1;
      }
    }
    picturing = false;
    picturesNext();
  }

  // --- the devices the emulated PC asks for -----------------------------------------------------

  // The console of a run: the programs' Shift-JIS with CR LF as they write it, a stream at a time,
  // each line the catalogue has a meaning for followed by its meaning in English.
  const decoding = () => [0, 1].map(() => ({ decoder: new TextDecoder("shift_jis"), held: "" }));
  let streams = decoding();
  let lineSoFar = ""; // the console's last line, as far as it has come

  function meaningOf(line) {
    const text = line.trim();
    const known = catalogue && catalogue.meanings;
    const key = known && Object.keys(known).sort((a, b) => b.length - a.length).find((k) => text.endsWith(k));
    return key ? known[key] : null;
  }

  function endLine() {
    const meaning = meaningOf(lineSoFar);
    if (meaning) {
      const span = document.createElement("span");
      span.className = "meaning";
      span.lang = "en";
      span.textContent = `  \u2014 ${meaning}`;
      $("console").append(span);
    }
    $("console").append("\n");
    lineSoFar = "";
  }

  function print(stream, bytes) {
    const from = streams[stream];
    let text = from.held + from.decoder.decode(bytes, { stream: true });
    from.held = text.endsWith("\r") ? "\r" : ""; // a line end whose LF is still to come
    text = text.slice(0, text.length - from.held.length).replace(/\r\n/g, "\n");
    text.split("\n").forEach((part, i) => {
      if (i > 0) endLine();
      if (!part) return;
      const span = document.createElement("span");
      span.lang = "ja";
      if (stream) span.className = "err";
      span.textContent = part;
      $("console").append(span);
      lineSoFar += part;
    });
    const box = $("console-box");
    box.scrollTop = box.scrollHeight;
  }

  // A line of the page's own in the console, after the program's.
  function pageLine(text) {
    if (lineSoFar) endLine();
    const span = document.createElement("span");
    span.className = "page";
    span.textContent = text;
    $("console").append(span, "\n");
  }

  // The screen at the VGA's own size in the canvas; shown at 4:3 at the largest whole scale that fits
  // (see fit), each pixel sharp (the style's pixelated scaling). Back in text mode the last picture
  // stays, to be saved; the console has the text.
  function screen(pixels, width, height) {
    if (!pixels) return;
    state.frames += 1;
    if (monitor.width !== width || monitor.height !== height) { monitor.width = width; monitor.height = height; }
    monitor.getContext("2d").putImageData(new ImageData(pixels, width, height), 0, 0);
    canSave(true);
  }

  // The PNG the programs' own snapshot writer made of the screen at a key wait: said to be coming as
  // the key wait begins, handed over a moment later.
  function screenPngComing() {
    if (!shot) return;
    shot.png = null;
    shot.coming = new Promise((resolve) => { shot.arrived = resolve; });
  }
  function screenPng(bytes) {
    if (!shot) return;
    shot.png = new Uint8Array(bytes);
    if (shot.arrived) shot.arrived();
  }

  function blank() {
    const ctx = monitor.getContext("2d");
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, monitor.width, monitor.height);
    canSave(false);
  }

  const clipboard = !!(navigator.clipboard && window.ClipboardItem && window.isSecureContext);
  function canSave(yes) {
    $("save").disabled = !yes;
    $("copy").disabled = !yes;
  }
  $("copy").hidden = !clipboard;

  // The monitor at 4:3 and the largest whole scale of 640x480 (in the screen's own pixels) that
  // leaves the status line in view below it, beside the side column when both fit, else above it.
  // In one column (a phone's), where that leaves it narrower than most of the width, it takes the
  // width (the height allowing) at whatever scale that is.
  const FILL = 0.9; // the share of one column's width the monitor takes at the least
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const layout = $("layout");
    const room = layout.clientWidth;
    const side = 360, gap = 16;
    const wide = room - side - gap >= 640 / ratio;
    layout.classList.toggle("wide", wide);
    const width = wide ? room - side - gap : room;
    const height = window.innerHeight - $("status-bar").offsetHeight - 8;
    const scale = Math.max(1, Math.floor(Math.min((width * ratio) / 640, (height * ratio) / 480)));
    let w = Math.min((640 * scale) / ratio, width); // no wider than the room there is
    if (!wide && w < FILL * width) w = Math.max(w, Math.min(width, (height * 4) / 3));
    monitor.style.width = `${w}px`;
    monitor.style.height = `${(w * 3) / 4}px`;
  }
  new ResizeObserver(fit).observe($("layout"));
  window.addEventListener("resize", fit);
  fit();

  function takeKey() { return run && run.keys.length ? run.keys.shift() : -1; }

  function keyWait() {
    state.phase = "key-wait";
    state.keyWaitMs = performance.now() - state.started;
    if (!run.next) say("Waiting for a key: press a key on the monitor or tap it; Escape or q from anywhere.");
    $("screen").scrollIntoView({ block: "nearest" });
    // The key is the monitor's, unless a picture of the gallery has the arrows.
    if (!(document.activeElement && document.activeElement.closest(".picture"))) monitor.focus({ preventScroll: true });
    picturesNext();
  }

  // A key on a control works that control; one on the monitor, or outside the page's controls, is
  // the emulated PC's (and the left and right arrows show the previous and next file). Escape and q
  // are the PC's from anywhere but a text field, so that a wait ends wherever the focus is.
  const modifiers = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock", "NumLock", "ScrollLock"]);
  const controls = "input, button, a[href], select, textarea, summary, [tabindex], [contenteditable]";
  const textFields = "input[type=text], textarea, [contenteditable]";
  document.addEventListener("keydown", (e) => {
    const target = e.target instanceof Element ? e.target : document.body;
    const onMonitor = target === monitor;
    const onPicture = target.closest(".picture");
    const plain = !e.altKey && !e.ctrlKey && !e.metaKey;
    if (run && plain && (e.key === "Escape" || e.key === "q" || e.key === "Q") && !target.closest(textFields)) {
      e.preventDefault();
      run.keys.push(e.key === "Escape" ? 27 : e.key.charCodeAt(0));
      return;
    }
    if (!onMonitor && !onPicture && target !== document.body && target.closest(controls)) return;
    if (onMonitor && (e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === "c") {
      e.preventDefault();
      copy();
      return;
    }
    const step = { ArrowLeft: -1, ArrowRight: 1 }[e.key];
    if (step && plain && move(step, !!onPicture)) {
      e.preventDefault();
      return;
    }
    if (onPicture || !run || modifiers.has(e.key) || e.key === "Tab") return;
    e.preventDefault();
    const special = { Enter: 13, Escape: 27, Backspace: 8, " ": 32 };
    const code = e.key in special ? special[e.key] : e.key.length === 1 && e.key.charCodeAt(0) < 256 ? e.key.charCodeAt(0) : 0;
    run.keys.push(e.ctrlKey && e.key.length === 1 ? code & 0x1f : code);
  });
  monitor.addEventListener("pointerdown", () => { if (run) run.keys.push(13); });

  // The previous or next file that has a view, in the disk's order from the one selected; false when
  // there is none.
  function move(step, fromPicture) {
    const all = names();
    let at = all.indexOf(state.selected);
    if (at < 0) at = step > 0 ? -1 : all.length;
    for (let i = 1; i <= all.length; ++i) {
      const name = all[(((at + step * i) % all.length) + all.length) % all.length];
      if (!firstView(name)) continue;
      show(name);
      if (fromPicture) tiles.get(name).item.querySelector(".picture").focus();
      return true;
    }
    return false;
  }

  // A file's first view on the monitor.
  function show(name) {
    const view = firstView(name);
    if (view && request(view)) $("command").value = view;
  }

  // A command line run now, or, during a run, once that ends: it waits its turn (a key ends a wait
  // for it), one at a time; another asked for meanwhile is refused in the status line. True when it
  // runs or waits.
  function request(commandLine) {
    const line = commandLine.trim().split(/\s+/).filter(Boolean).join(" ");
    if (!line) return false;
    if (!compiled) {
      say(`Not run: ${line}. The emulated PC is not loaded.`);
      return false;
    }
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

  // --- a run -------------------------------------------------------------------------------------

  // A fresh PC: an instance of the compiled module, with the page as its devices. Made ahead, so that
  // a command starts at once.
  function makePc() {
    let module = null;
    return createDosv({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance));
        return {};
      },
      dosv: { console: print, takeKey, keyWait, screen, screenPng, screenPngComing },
      print: (text) => print(0, new TextEncoder().encode(text + "\n")),
      printErr: (text) => print(1, new TextEncoder().encode(text + "\n")),
      onExit: (code) => finish(module, code), // at the end of callMain, or later after a wait
    }).then((made) => (module = made));
  }

  // The console cleared for a run: what the last one printed folded away under its command line.
  const EARLIER = 20;
  let consoleOf = null;
  function freshConsole(commandLine) {
    const now = $("console");
    if (consoleOf !== null) {
      const fold = document.createElement("details");
      const summary = document.createElement("summary");
      summary.textContent = consoleOf;
      const text = document.createElement("pre");
      text.append(...now.childNodes);
      fold.append(summary, text);
      $("earlier").append(fold);
      while ($("earlier").children.length > EARLIER) $("earlier").firstElementChild.remove();
    }
    now.replaceChildren();
    consoleOf = `A>${commandLine}`;
    streams = decoding();
    lineSoFar = "";
  }

  // The files a run wrote onto the disk, each said in the console, the first one's tile selected;
  // then the command that waited for it, if one did.
  function finish(module, code) {
    const ended = run;
    const wrote = [];
    for (const entry of module.FS.readdir("/")) {
      if ([".", "..", "tmp", "home", "dev", "proc"].includes(entry)) continue;
      const path = "/" + entry;
      if (!module.FS.isFile(module.FS.stat(path).mode)) continue;
      const bytes = module.FS.readFile(path);
      const given = ended.given.get(entry);
      // A file the run left as it was stays as the disk has it (perhaps dropped again meanwhile).
      if (given && same(given, bytes)) continue;
      disk.set(entry, { bytes, original: entry, made: true });
      wrote.push(entry);
    }
    if (lineSoFar) endLine();
    for (const name of wrote) pageLine(`Wrote ${name} (${sizeText(disk.get(name).bytes)}) on the disk.`);
    state.status = code;
    state.runMs = performance.now() - state.started;
    state.runs += 1;
    state.phase = "done";
    consoleOf += ` (status ${code})`;
    say(`${ended.line} ended with status ${code}.`);
    if (wrote.length) state.selected = wrote[0];
    after(ended);
    if (wrote.length) tiles.get(wrote[0]).item.scrollIntoView({ block: "nearest" });
  }

  // The page once a run has ended, or could not start: a fresh PC made for the next one, the command
  // that waited started (so that it has the machine before the gallery's pictures), the disk shown.
  function after(ended) {
    run = null;
    nextPc = makePc();
    if (ended.next) start(ended.next);
    showDisk();
  }

  async function start(line) {
    const words = line.split(" ");
    freshConsole(line);
    note("");
    if (catalogue && !programOf(words[0])) {
      print(1, new TextEncoder().encode("Bad command or file name\r\n"));
      consoleOf += " (bad command)";
      say(`${line}: bad command or file name.`);
      return;
    }
    run = { line, keys: [], given: new Map(), next: null };
    state.phase = "running";
    state.status = null;
    state.keyWaitMs = null;
    state.frames = 0;
    state.started = performance.now();
    const view = viewOf(words);
    const file = view && [...disk.keys()].find((n) => n.toUpperCase() === view.file.toUpperCase());
    state.shown = file || null;
    if (file) state.selected = file;
    markSelected();
    const base = view ? split(view.file.replace(/^.*[\\/]/, ""))[0].toUpperCase() : "SCREEN";
    shot = { png: null, name: `${base}${view ? view.option : ""}.png` };
    blank();
    say(`Running ${line}…`);
    const module = await (nextPc || makePc());
    nextPc = null;
    state.instanceMs = performance.now() - state.started;
    for (const [name, file] of disk) {
      module.FS.writeFile("/" + name, file.bytes);
      run.given.set(name, file.bytes);
    }
    module.FS.chdir("/");
    try {
      module.callMain(words);
    } catch (e) {
      if (!(e && e.name === "ExitStatus")) {
        say(`${words[0]} failed: ${e}`);
        state.phase = "done";
        after(run);
      }
    }
  }

  // --- the screen saved, or copied ---------------------------------------------------------------

  async function png() { // the programs' own PNG when they made one (or are making it), else the canvas's
    if (shot && !shot.png && shot.coming) await shot.coming;
    if (shot && shot.png) return new Blob([shot.png], { type: "image/png" });
    return new Promise((resolve) => monitor.toBlob(resolve, "image/png"));
  }

  $("save").addEventListener("click", async () => {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(await png());
    a.download = shot ? shot.name : "SCREEN.png";
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
    note(`Saved as ${a.download}.`);
  });

  async function copy() {
    if (!clipboard || $("copy").disabled) return;
    try {
      await navigator.clipboard.write([new ClipboardItem({ "image/png": png() })]);
      note("Copied the screen.");
    } catch (e) {
      note(`The screen could not be copied: ${e.message || e}`);
    }
  }
  $("copy").addEventListener("click", copy);

  $("prompt").addEventListener("submit", (e) => { e.preventDefault(); request($("command").value); });

  // --- start-up: the module compiled once, the catalogue; files and a command from the address ----

  async function startUp() {
    try {
      const [module, list] = await Promise.all([
        fetch("dosv.wasm").then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b)),
        fetch("catalogue.json").then((r) => r.json()),
      ]);
      compiled = module;
      catalogue = list;
    } catch (e) {
      say(`The emulated PC could not be loaded: ${e}`);
      return;
    }
    const params = new URLSearchParams(location.search);
    const fetched = [];
    for (const url of params.getAll("file")) {
      try {
        // A file of this site only: an address given to the page never makes it ask another.
        if (new URL(url, location.href).origin !== location.origin) throw new Error("not a file of this site");
        const r = await fetch(url);
        if (!r.ok) throw new Error(`HTTP ${r.status}`);
        fetched.push([decodeURIComponent(url.slice(url.lastIndexOf("/") + 1)), new Uint8Array(await r.arrayBuffer())]);
      } catch (e) {
        warn(`${url} could not be read: ${e.message || e}`);
      }
    }
    const added = addFiles(fetched);
    nextPc = makePc();
    state.phase = "ready";
    state.readyMs = performance.now();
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
})();
