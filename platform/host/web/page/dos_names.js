// The disk's DOS names, the one rule for them: the name a file handed to the page has on the disk
// (dosName), and the file a name the programs give stands for (dosPath: the module's disk asks it).

export function split(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? [name.slice(0, dot), name.slice(dot + 1)] : [name, ""];
}

const taken = /[A-Z0-9!#$%&'()\-@^_`{}~]/u; // what DOS takes in a name, after upper case
const devices = new Set(["CON", "PRN", "AUX", "NUL", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"]);

// A name as DOS has it: in upper case, the name cut to eight letters and the extension to three. In a
// name the programs give, a letter beyond ASCII is taken (DOS/V's Shift-JIS), and any other that DOS does
// not take (a second dot among them), or no name before the dot, refuses it: null. In a name the page
// gives, each such letter is made "_", and so is a name left empty; a device's name gets a "_" after it.
function dosForm(name, giving) {
  const refused = (c) => !taken.test(c) && (giving || c <= "\x7f");
  const fit = (part, most) => {
    const letters = [...part.toUpperCase()];
    if (!giving && letters.some(refused)) return null;
    return letters.map((c) => (refused(c) ? "_" : c)).slice(0, most).join("");
  };
  const [base, ext] = split(name);
  const form = [fit(base, 8), fit(ext, 3)];
  if (!giving) return form[0] && form[1] !== null ? form : null;
  if (!form[0]) form[0] = "_";
  else if (devices.has(form[0])) form[0] = form[0].slice(0, 7) + "_";
  return form;
}

const join = (base, ext) => (ext ? `${base}.${ext}` : base);

// A path the programs give, its parts between "\" or "/", as the disk has it; null when DOS refuses a part.
export function dosPath(path) {
  const parts = path.split(/[\\/]/).map((part) => {
    if (!part || part === "." || part === "..") return part;
    const form = dosForm(part, false);
    return form && join(...form);
  });
  return path && !parts.includes(null) ? parts.join("/") : null;
}

// The name a file handed to the page as original gets on the disk. When held says another file has that
// name, it ends with ~1, ~2, ... instead.
export function dosName(original, held) {
  const [stem, ext] = dosForm(original, true);
  let base = stem;
  for (let n = 1; held(join(base, ext)); ++n) base = `${stem.slice(0, 8 - `~${n}`.length)}~${n}`;
  return join(base, ext);
}
