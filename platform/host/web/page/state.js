// Where the page is and the run in progress, in one object that scripts and tests read (window.dosvPage);
// and what every part of the page uses: its elements and its lines of text.
export const $ = (id) => document.getElementById(id);

export function el(tag, properties = {}, ...children) {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
}

export const page = {
  phase: "loading", // then ready, running, key-wait, done
  status: null, runs: 0, frames: 0, pictures: 0, started: null, readyMs: null, instanceMs: null, keyWaitMs: null, runMs: null,
  monitor: $("monitor"),
  shown: null, // the file on the monitor
  selected: null, // the file whose tile is marked: the file of the last run, shown or written
  compiled: null, // the module, compiled once: each run and each picture a fresh instance of it
  nextPc: null, // the next run's fresh PC, made while the page waits for a command
  // The run in progress, or null: { line, keys: the keys for its waits, given: the files it was given
  // (DOS name -> bytes), next: the command line to run when it ends }.
  run: null,
  shot: null, // the screen to save: { png: a promise of the programs' PNG of it, or null (the canvas then), name }
};
window.dosvPage = page;

export const say = (text) => { $("status").textContent = text; $("status").title = text; };
export const warn = (text) => { $("message").textContent = text; };
export const note = (text) => { $("note").textContent = text; };
