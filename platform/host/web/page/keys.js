// The keyboard: a key on a control works that control; one on the monitor, or outside the controls, is the
// emulated PC's (the left and right arrows show the previous and next file), and so are Escape and q from
// anywhere but a text field, so that a wait ends wherever the focus is. A tap on the monitor is Enter.
import { move } from "./gallery.js";
import { copy } from "./monitor.js";
import { page } from "./state.js";

const modifiers = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock", "NumLock", "ScrollLock"]);
const controls = "input, button, a[href], select, textarea, summary, [tabindex], [contenteditable]";
const textFields = "input[type=text], textarea, [contenteditable]";
const special = { Enter: 13, Escape: 27, Backspace: 8, " ": 32 };

document.addEventListener("keydown", (e) => {
  const target = e.target instanceof Element ? e.target : document.body;
  const onMonitor = target === page.monitor;
  const onPicture = target.closest(".picture");
  const plain = !e.altKey && !e.ctrlKey && !e.metaKey;
  const run = page.run;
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
  const code = e.key in special ? special[e.key] : e.key.length === 1 && e.key.charCodeAt(0) < 256 ? e.key.charCodeAt(0) : 0;
  run.keys.push(e.ctrlKey && e.key.length === 1 ? code & 0x1f : code);
});
page.monitor.addEventListener("pointerdown", () => { if (page.run) page.run.keys.push(13); });
