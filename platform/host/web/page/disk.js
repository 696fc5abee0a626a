// The disk: each file under its DOS name, written onto a run's PC, and the files the run wrote taken back.
import { dosName } from "./dos_names.js";
import { warn } from "./state.js";

export const disk = new Map(); // DOS name -> { bytes, original, made }: the name it came with; made when a run wrote it
export const names = () => [...disk.keys()].sort();
export const sizeText = (bytes) => `${bytes.length.toLocaleString("en")} bytes`;

// Files handed to the page, each read as [original name, bytes] (one that cannot be read said in the
// message line) and put on the disk under its DOS name; gives the names. A name that a file which came with
// another name has (its own, or the same DOS name made of another), or that a run made, is not given again:
// a file is replaced only by the one it came as, dropped or chosen again.
export async function addFiles(files, read) {
  const added = [];
  for (const file of files) {
    try {
      const [original, bytes] = await read(file);
      const held = (name) => disk.has(name) && (disk.get(name).made || disk.get(name).original !== original);
      const name = dosName(original, held);
      disk.set(name, { bytes, original });
      added.push(name);
    } catch (e) {
      warn(`${typeof file === "string" ? file : file.name} could not be read: ${e.message || e}`);
    }
  }
  return added;
}

// The disk written onto a run's PC; gives the bytes each file was given as.
export function putOn(module) {
  for (const [name, file] of disk) module.FS.writeFile("/" + name, file.bytes);
  module.FS.chdir("/");
  return new Map([...disk].map(([name, file]) => [name, file.bytes]));
}

function same(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// The files a run wrote, taken onto the disk; gives their names. A file the run left as it was given stays
// as the disk has it (perhaps dropped again meanwhile).
export function takeWritten(module, given) {
  const wrote = [];
  for (const entry of module.FS.readdir("/")) {
    const path = "/" + entry;
    if (!module.FS.isFile(module.FS.stat(path).mode)) continue;
    const bytes = module.FS.readFile(path);
    if (given.has(entry) && same(given.get(entry), bytes)) continue;
    disk.set(entry, { bytes, original: entry, made: true });
    wrote.push(entry);
  }
  return wrote;
}
