"""A terminal of a program's own for the drivers: a pty, its settings before the run, whether a
program has it in raw mode, and all that is written to it, read as it comes."""
import fcntl
import os
import pty
import struct
import termios
import threading


class Terminal:
    """columns x rows when given; the program is started on slave, what it writes gathers in written."""

    def __init__(self, columns=None, rows=None):
        self.master, self.slave = pty.openpty()
        if columns:
            fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.before = termios.tcgetattr(self.slave)
        self.written = b""
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:  # every end of the slave closed
                return
            if not data:
                return
            self.written += data

    def raw(self):
        """Whether a program has put the terminal in raw mode, as a key wait does."""
        return not termios.tcgetattr(self.slave)[3] & termios.ECHO

    def as_it_was(self):
        return termios.tcgetattr(self.slave) == self.before

    def type(self, keys):
        os.write(self.master, keys)

    def close(self):
        """After the program has ended."""
        os.close(self.slave)
        self._reader.join(timeout=5)
        os.close(self.master)
