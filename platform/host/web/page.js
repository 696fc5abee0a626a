// The page around the emulated PC: its disk (files chosen, dropped or named in
// the address), a DOS prompt, the monitor (a canvas), the console and the
// keyboard. Each run is a fresh PC: a new instance of the one compiled module.
"use strict";
(() => {
  const $ = (id) => document.getElementById(id);
  const monitor = $("monitor");
  const disk = new Map(); // name -> Uint8Array
  const downloads = new Map(); // name -> { bytes, url }: a file's download, made again only when it changes
  // Where the page is, for scripts and tests: loading, ready, running, key-wait, done.
  const state = { phase: "loading", status: null, runs: 0, frames: 0, readyMs: null, instanceMs: null, keyWaitMs: null,
                  runMs: null };
  state.monitor = monitor;
  window.dosvPage = state;

  let compiled = null;
  let nextPc = null; // the next run's fresh PC, made while the page waits for a command
  let program = ""; // the running program's name
  let keys = [];
  let running = false;
  let decoders = [];

  const say = (text) => { $("status").textContent = text; };
  const warn = (text) => { $("message").textContent = text; };

  // --- the disk ----------------------------------------------------------------------------------

  function shortcuts(name) {
    const dot = name.lastIndexOf(".");
    const base = dot > 0 ? name.slice(0, dot) : name;
    switch (dot > 0 ? name.slice(dot).toUpperCase() : "") {
      case ".SC5": return [`kalve ${name} -5`, `VELDRAN ${name} ${base}.BMP`];
      case ".SC7": return [`kalve ${name} -7`];
      case ".SC8": return [`kalve ${name} -9`, `kalve ${name} -8`, `kalve ${name} -0`, `kalve ${name} -1`,
                           `MORVISK ${name} ${base}.BMP`];
      default: return [];
    }
  }

  function download(name, bytes) {
    const made = downloads.get(name);
    if (made && made.bytes === bytes) return made.url;
    if (made) URL.revokeObjectURL(made.url);
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    downloads.set(name, { bytes, url });
    return url;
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

  function showDisk() {
    const body = $("disk").tBodies[0];
    body.replaceChildren();
    for (const [name, bytes] of [...disk].sort(([a], [b]) => a.localeCompare(b))) {
      const row = body.insertRow();
      row.insertCell().textContent = name;
      row.insertCell().textContent = String(bytes.length);
      const runs = row.insertCell();
      for (const command of shortcuts(name)) {
        const button = document.createElement("button");
        button.type = "button";
        button.textContent = command;
        button.addEventListener("click", () => { $("command").value = command; run(command); });
        runs.append(button);
      }
      const link = document.createElement("a");
      link.href = download(name, bytes);
      link.download = name;
      link.textContent = `Download ${name}`;
      row.insertCell().append(link);
    }
  }

  function addFiles(named) { // [name, bytes] pairs
    for (const [name, bytes] of named) disk.set(name, bytes);
    showDisk();
    const offered = named.flatMap(([name]) => shortcuts(name));
    if (offered.length && !running) $("command").value = offered[0];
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
    addFiles(read);
  }

  $("files").addEventListener("change", (e) => readChosen(e.target.files));
  const drop = $("drop");
  for (const on of ["dragenter", "dragover"])
    document.addEventListener(on, (e) => { e.preventDefault(); drop.classList.add("over"); });
  document.addEventListener("dragleave", () => drop.classList.remove("over"));
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    drop.classList.remove("over");
    readChosen(e.dataTransfer.files);
  });

  // --- the devices the emulated PC asks for -----------------------------------------------------

  function print(stream, bytes) { // Shift-JIS with CR LF, as the programs write it
    const span = document.createElement("span");
    if (stream) span.className = "err";
    span.textContent = decoders[stream].decode(bytes, { stream: true }).replace(/\r\n/g, "\n");
    $("console").append(span);
  }

  // The screen at the VGA's own size in the canvas; shown at 4:3 at the largest whole scale that fits
  // the window, each pixel sharp (the style's pixelated scaling).
  function screen(pixels, width, height) {
    const ctx = monitor.getContext("2d");
    if (!pixels) { // text mode: the console below has the text
      ctx.fillStyle = "#000";
      ctx.fillRect(0, 0, monitor.width, monitor.height);
      $("save").disabled = true;
      return;
    }
    state.frames += 1;
    if (monitor.width !== width || monitor.height !== height) { monitor.width = width; monitor.height = height; }
    ctx.putImageData(new ImageData(pixels, width, height), 0, 0);
    $("save").disabled = false;
  }

  // The monitor's width on the page, worked out when the window or the page changes size, so that a
  // frame never waits for the page's layout.
  function fit() {
    const room = Math.min((monitor.parentElement.parentElement.clientWidth || 640) / 640, (window.innerHeight * 0.85) / 480);
    monitor.style.width = `${640 * Math.max(1, Math.floor(room))}px`;
  }
  new ResizeObserver(fit).observe(monitor.parentElement.parentElement);
  window.addEventListener("resize", fit);

  function takeKey() { return keys.length ? keys.shift() : -1; }

  function keyWait() {
    state.phase = "key-wait";
    state.keyWaitMs = performance.now() - state.started;
    say("Waiting for a key: press any key, or tap the screen.");
    if (document.activeElement !== $("command")) monitor.focus();
  }

  const modifiers = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock", "NumLock", "ScrollLock"]);
  document.addEventListener("keydown", (e) => {
    if (!running || e.target instanceof HTMLInputElement || modifiers.has(e.key) || e.key === "Tab") return;
    e.preventDefault();
    const special = { Enter: 13, Escape: 27, Backspace: 8, " ": 32 };
    const code = e.key in special ? special[e.key] : e.key.length === 1 && e.key.charCodeAt(0) < 256 ? e.key.charCodeAt(0) : 0;
    keys.push(e.ctrlKey && e.key.length === 1 ? code & 0x1f : code);
  });
  monitor.addEventListener("pointerdown", () => { if (running) keys.push(13); });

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
      dosv: { console: print, takeKey, keyWait, screen },
      print: (text) => print(0, new TextEncoder().encode(text + "\n")),
      printErr: (text) => print(1, new TextEncoder().encode(text + "\n")),
      onExit: (code) => finish(module, program, code), // at the end of callMain, or later after a wait
    }).then((made) => (module = made));
  }

  function finish(module, name, code) {
    for (const entry of module.FS.readdir("/")) {
      if ([".", "..", "tmp", "home", "dev", "proc"].includes(entry)) continue;
      const path = "/" + entry;
      if (!module.FS.isFile(module.FS.stat(path).mode)) continue;
      const bytes = module.FS.readFile(path);
      if (!disk.has(entry) || !same(disk.get(entry), bytes)) disk.set(entry, bytes); // what the run left as it was stays
    }
    showDisk();
    running = false;
    state.status = code;
    state.runMs = performance.now() - state.started;
    state.runs += 1;
    state.phase = "done";
    say(`${name} ended with status ${code}.`);
    $("run").disabled = false;
    nextPc = makePc();
  }

  async function run(commandLine) {
    const words = commandLine.trim().split(/\s+/).filter(Boolean);
    if (running || !compiled || !words.length) return;
    if (!/^(kalve|veldran|morvisk)(\.exe)?$/i.test(words[0])) {
      decoders = [new TextDecoder("shift_jis"), new TextDecoder("shift_jis")];
      print(1, new TextEncoder().encode("Bad command or file name\r\n"));
      return;
    }
    running = true;
    keys = [];
    decoders = [new TextDecoder("shift_jis"), new TextDecoder("shift_jis")];
    $("run").disabled = true;
    state.phase = "running";
    state.status = null;
    state.keyWaitMs = null;
    state.frames = 0;
    state.started = performance.now();
    say(`Running ${words.join(" ")}…`);
    program = words[0];
    const module = await (nextPc || makePc());
    nextPc = null;
    state.instanceMs = performance.now() - state.started;
    for (const [name, bytes] of disk) module.FS.writeFile("/" + name, bytes);
    module.FS.chdir("/");
    if (document.activeElement !== $("command")) monitor.focus();
    try {
      module.callMain(words);
    } catch (e) {
      if (!(e && e.name === "ExitStatus")) {
        running = false;
        $("run").disabled = false;
        say(`${words[0]} failed: ${e}`);
        state.phase = "done";
        nextPc = makePc();
        return;
      }
    }
  }

  $("prompt").addEventListener("submit", (e) => { e.preventDefault(); run($("command").value); });
  $("save").addEventListener("click", () => monitor.toBlob((blob) => {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = "screen.png";
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  }, "image/png"));

  // --- start-up: the module compiled once; files and a command from the address ----------------

  async function start() {
    try {
      const response = await fetch("dosv.wasm");
      compiled = await WebAssembly.compile(await response.arrayBuffer());
    } catch (e) {
      say(`The emulated PC could not be loaded: ${e}`);
      return;
    }
    const params = new URLSearchParams(location.search);
    const fetched = [];
    for (const url of params.getAll("file")) {
      try {
        const r = await fetch(url);
        if (!r.ok) throw new Error(`HTTP ${r.status}`);
        fetched.push([url.slice(url.lastIndexOf("/") + 1), new Uint8Array(await r.arrayBuffer())]);
      } catch (e) {
        warn(`${url} could not be read: ${e.message || e}`);
      }
    }
    addFiles(fetched);
    nextPc = makePc();
    state.phase = "ready";
    state.readyMs = performance.now();
    say("Ready. Choose or drop a file, or type a command.");
    const command = params.get("cmd");
    if (command) {
      $("command").value = command;
      run(command);
    }
  }
  start();
})();
