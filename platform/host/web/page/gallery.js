// The gallery: a tile for each file of the disk (its picture, names, size, shortcuts and a download), made
// again only when the file changes; files chosen or dropped put on the disk, the first with a view shown.
import { firstView, shortcuts } from "./catalogue.js";
import { addFiles, disk, names, sizeText } from "./disk.js";
import { split } from "./dos_names.js";
import { createPc, offer, show } from "./runner.js";
import { $, el, page, warn } from "./state.js";

export const tiles = new Map(); // DOS name -> { item, bytes, url }

function makeTile(name, file) {
  const view = firstView(name);
  const picture = el(view ? "button" : "span", { className: "picture" },
                     el("span", { className: "placeholder", textContent: split(name)[1] || "file" }));
  if (view) {
    Object.assign(picture, { type: "button", onclick: () => show(name) });
    picture.setAttribute("aria-label", `Show ${name} on the monitor (${view})`);
  }
  const title = el("span", { className: "name", textContent: name });
  if (file.original.toUpperCase() !== name)
    title.append(" ", el("span", { className: "original", textContent: file.original, title: "The name it came with" }));
  const runs = shortcuts(name).map((c) => el("button", { type: "button", textContent: c, onclick: () => offer(c) }));
  const link = el("a", { download: name, textContent: "Download" });
  link.setAttribute("aria-label", `Download ${name}`);
  const size = el("span", { className: "size", textContent: sizeText(file.bytes) });
  const item = el("li", { className: "tile" }, picture, title, size, el("span", { className: "runs" }, ...runs), link);
  item.dataset.name = name;
  return item;
}

export function showDisk() {
  const changed = [];
  for (const [name, file] of disk) {
    const tile = tiles.get(name);
    if (tile && tile.bytes === file.bytes) continue;
    const item = makeTile(name, file);
    if (tile) {
      URL.revokeObjectURL(tile.url);
      tile.item.replaceWith(item);
    }
    const url = URL.createObjectURL(new Blob([file.bytes], { type: "application/octet-stream" }));
    item.querySelector("a").href = url;
    tiles.set(name, { item, bytes: file.bytes, url });
    changed.push(name);
  }
  const list = $("disk");
  const order = names().map((n) => tiles.get(n).item);
  if (order.some((item, i) => list.children[i] !== item)) list.replaceChildren(...order);
  markSelected();
  makePictures(changed);
}

export function markSelected() {
  for (const [name, tile] of tiles) {
    if (name === page.selected) tile.item.setAttribute("aria-current", "true");
    else tile.item.removeAttribute("aria-current");
  }
}

// The previous or next file that has a view, in the disk's order from the one selected, on the monitor;
// false when there is none.
export function move(step, fromPicture) {
  const all = names();
  let at = all.indexOf(page.selected);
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

// --- the pictures: each file's first view on a fresh PC of its own, or a picture the browser reads itself
// (the converters' BMPs); one at a time, and none while a command runs but for its key wait.

const THUMB = 160; // a picture is at most this wide: the screen divided by a whole number
const waiting = []; // names whose picture is to be made
let making = false;

// The screen scaled down by the smallest whole divisor that makes it at most THUMB wide, each pixel the
// one nearest the centre of the block it stands for.
function scaledDown(pixels, width, height) {
  const d = Math.ceil(width / THUMB), w = Math.floor(width / d), h = Math.floor(height / d), half = d >> 1;
  const source = new Uint32Array(pixels.buffer, pixels.byteOffset, width * height);
  const out = new Uint32Array(w * h);
  for (let y = 0; y < h; ++y)
    for (let x = 0; x < w; ++x) out[y * w + x] = source[(y * d + half) * width + x * d + half];
  return new ImageData(new Uint8ClampedArray(out.buffer), w, h);
}

// The screen at the first key wait of command, on a PC whose disk holds that one file; no key wait is
// shown: the key is there at once.
function screenOf(name, bytes, commandLine) {
  return new Promise((resolve) => {
    let last = null, atWait = null;
    const devices = {
      console() {},
      takeKey: () => 13,
      keyWait() { if (!atWait) atWait = last; },
      screen(pixels, width, height) { last = pixels ? { pixels: new Uint8ClampedArray(pixels), width, height } : null; },
    };
    createPc(devices, { print() {}, printErr() {}, onExit: () => resolve(atWait) }).then((module) => {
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

async function imageOf(bytes) {
  try {
    const bitmap = await createImageBitmap(new Blob([bytes]));
    const { width, height } = bitmap, ctx = new OffscreenCanvas(width, height).getContext("2d");
    ctx.drawImage(bitmap, 0, 0);
    return { pixels: ctx.getImageData(0, 0, width, height).data, width, height };
  } catch (e) {
    return null;
  }
}

// The pictures of these files made, after those asked for before; with none, the next of those, if the
// machine is free.
export async function makePictures(more = []) {
  waiting.push(...more);
  if (making || (page.run && page.phase !== "key-wait") || !page.compiled || !waiting.length) return;
  making = true;
  const name = waiting.shift();
  const tile = tiles.get(name);
  if (tile) {
    const view = firstView(name);
    const screen = view ? await screenOf(name, tile.bytes, view) : await imageOf(tile.bytes);
    if (screen && tiles.get(name) === tile) {
      const small = scaledDown(screen.pixels, screen.width, screen.height);
      const canvas = el("canvas", { width: small.width, height: small.height, className: view ? "shown-4-3" : "" });
      canvas.getContext("2d").putImageData(small, 0, 0);
      canvas.setAttribute("aria-hidden", "true");
      tile.item.querySelector(".picture").replaceChildren(canvas);
      page.pictures += 1;
    }
  }
  making = false;
  makePictures();
}

async function readChosen(files) {
  warn("");
  const added = await addFiles(files, async (file) => [file.name, new Uint8Array(await file.arrayBuffer())]);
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
