"""What the drivers that run the built programs share: the environment they run them in (none of the
caller's DOSV_ settings, no display), the lines the programs say as they write them, and the runs as
another user, which need root."""
import os

env = {k: v for k, v in os.environ.items() if not k.startswith("DOSV_")}
env["DOSV_DISPLAY"] = "none"


def dos_line(text):
    """Text as the programs write it: Shift-JIS, each line ending in CR LF."""
    return (text + "\n").replace("\n", "\r\n").encode("shift_jis")


NOT_FOUND = dos_line("ファイルが見つかりません")
CANNOT_OPEN = dos_line("ファイルがオープンできません")
READ_FAILED = dos_line("ファイルが読み込めません")
WRITE_FAILED = dos_line("ファイルに書き込めません")
CLOSE_FAILED = dos_line("ファイルがクローズできません")

NOBODY = 65534
as_nobody = dict(user=NOBODY, group=NOBODY, extra_groups=[])  # subprocess's arguments for a run as nobody


def as_root(left_out):
    """Whether the test runs as root, as the runs as another user and the mounts need; if not, it says
    what is left out."""
    if os.geteuid() == 0:
        return True
    print(f"(not root: {left_out})")
    return False
