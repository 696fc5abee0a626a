// The monitor: the screen in the canvas at the VGA's own size, shown at 4:3 (fit), each pixel sharp; back in
// text mode the last picture stays, saved or copied as the programs' own PNG when they made one.
import { $, note, page } from "./state.js";

const monitor = page.monitor;
const clipboard = !!(navigator.clipboard && window.ClipboardItem && window.isSecureContext);
$("copy").hidden = !clipboard;

function canSave(yes) {
  $("save").disabled = !yes;
  $("copy").disabled = !yes;
}

export function screen(pixels, width, height) {
  if (!pixels) return;
  page.frames += 1;
  if (monitor.width !== width || monitor.height !== height) { monitor.width = width; monitor.height = height; }
  monitor.getContext("2d").putImageData(new ImageData(pixels, width, height), 0, 0);
  canSave(true);
}

// The PNG the programs' own snapshot writer makes of the screen at a key wait: said to be coming as the
// key wait begins (the shot's png then a promise of it), handed over a moment later.
export function screenPngComing() {
  page.shot.png = new Promise((resolve) => { page.shot.arrived = resolve; });
}
export const screenPng = (bytes) => page.shot.arrived(new Uint8Array(bytes));

// The monitor black for a run, to be saved as name.
export function blank(name) {
  page.shot = { png: null, name };
  const ctx = monitor.getContext("2d");
  ctx.fillStyle = "#000";
  ctx.fillRect(0, 0, monitor.width, monitor.height);
  canSave(false);
}

// The monitor at 4:3 and the largest whole scale of 640x480 (in the screen's own pixels) that leaves the
// status line in view below it, beside the side column when both fit, else above it. In one column (a
// phone's), where that leaves it narrower than most of the width, it takes the width (the height allowing)
// at whatever scale that is.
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

async function png() {
  const bytes = page.shot && (await page.shot.png);
  if (bytes) return new Blob([bytes], { type: "image/png" });
  return new Promise((resolve) => monitor.toBlob(resolve, "image/png"));
}

$("save").addEventListener("click", async () => {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(await png());
  a.download = page.shot ? page.shot.name : "SCREEN.png";
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  note(`Saved as ${a.download}.`);
});

export async function copy() {
  if (!clipboard || $("copy").disabled) return;
  try {
    await navigator.clipboard.write([new ClipboardItem({ "image/png": png() })]);
    note("Copied the screen.");
  } catch (e) {
    note(`The screen could not be copied: ${e.message || e}`);
  }
}
$("copy").addEventListener("click", copy);
