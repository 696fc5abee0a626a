// The catalogue (catalogue.json, read once): the programs, their views, the kinds of file and the meanings
// of the programs' lines. All the page knows of them comes from here.
import { split } from "./dos_names.js";

let catalogue = null;

export const load = () => fetch("catalogue.json").then((r) => r.json()).then((list) => { catalogue = list; });

// For a file of a kind: the kind's own view (what a gallery runs), then its other views
// ("kalve NAME -8"), then each converter of it ("MORVISK NAME BASE.BMP"), in the catalogue's order.
export function shortcuts(name) {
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

export const programOf = (word) => catalogue &&
  catalogue.programs.find((p) => p.name.toLowerCase() === word.toLowerCase().replace(/\.exe$/, ""));

// A view's command line: its program, file and option, or null.
export function viewOf(words) {
  const p = words.length && programOf(words[0]);
  const option = words.slice(1).find((w) => w.startsWith("-"));
  const file = words.slice(1).find((w) => !w.startsWith("-"));
  if (!p || !p.views || !file || !p.views.some((v) => v.option === option)) return null;
  return { program: p.name, file, option };
}

export const firstView = (name) => shortcuts(name).find((c) => viewOf(c.split(" ")));

// The English of a line the programs print, or null.
export function meaningOf(line) {
  const text = line.trim();
  const known = catalogue && catalogue.meanings;
  const key = known && Object.keys(known).sort((a, b) => b.length - a.length).find((k) => text.endsWith(k));
  return key ? known[key] : null;
}
