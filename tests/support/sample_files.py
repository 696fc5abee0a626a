"""The bundled samples (samples/) by the catalogue's kinds: the drivers take their files from here and
name none of them."""
import os

import catalogue


def samples_of(folder, kind):
    """The samples of a kind (its extension) in folder, in order of name."""
    return sorted(name for name in os.listdir(folder) if catalogue.kind_of(name) == kind)


def sample_of(folder, kind):
    """A sample of the kind: the first in order of name."""
    return samples_of(folder, kind)[0]


def short_sample_of(folder, kind):
    """The first sample of the kind shorter than a whole file of it (no palette tables, or cut short)."""
    whole = next(k["file_bytes"] for k in catalogue.KINDS if k["extension"] == kind)
    return next(name for name in samples_of(folder, kind) if os.path.getsize(os.path.join(folder, name)) < whole)
