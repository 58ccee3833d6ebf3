"""What the end-to-end cases share: the program in a pseudo-terminal read
back through a terminal emulator (pyte), the dialog's screens and answers,
piped and command-line runs, the games on disk, and the record layouts and
file table of both games as the program's own headers give them.

run_e2e.py sets `given` from its command line before a case runs; the
layouts are read from the layout printer (print_layouts) at their first
use, so that listing the cases needs no build.
"""

import copy
import functools
import hashlib
import json
import math
import os
import re
import pwd
import shlex
import shutil
import stat
import subprocess
import sys
import time
import types
import typing

try:
    import pexpect
    import pyte
except ImportError as error:
    MISSING = (
        "the terminal tests need python3-pexpect and python3-pyte for "
        f"{sys.executable} ({error}); install them with apt-get install python3-pexpect python3-pyte"
    )
    pyte = None
else:
    MISSING = None

SKIP = 77

# What the command line of run_e2e.py gave: the Windows build under Wine
# (--wine), make_demo_game, the layout printer (--layouts), hold_file.exe
# under Wine (--holder) and the Linux build's program to compare with
# (--linux).
given = types.SimpleNamespace(wine=False, demo_builder=None, layouts=None, holder=None, linux_program=None)


def under_wine():
    """Whether the program under test is the Windows build under Wine."""
    return given.wine


# Every case by name: its function and the builds it runs for ("linux" for
# the Linux build, "wine" for the Windows build under Wine), in the order the
# area modules define them.
CASES = {}


def case(*builds):
    """Registers a case function (named case_NAME) for the builds given."""
    def register(function):
        name = function.__name__.removeprefix("case_")
        if name in CASES:
            raise ValueError(f"two cases named {name}")
        CASES[name] = (function, builds)
        return function

    return register


# The 16 text-mode colours as pyte reports a cell: SGR 90-97 come out as the
# colour's name with bold set.
_NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]
GREEN, LIGHT_GREY, LIGHT_GREEN, LIGHT_RED, YELLOW, WHITE = 2, 7, 10, 12, 14, 15

# The reasons the file layer gives for a 1.03 directory without a game and
# for a 2.05 file that is a 1.03 file.
NO_GAME = "no 1.03 game in this directory"
A_FILE_OF_THE_OLD_GAME = "is a file of the 1.03 game"
FIRST_QUESTION = "Enter path (directory) to 1.03/1.03d Starlane game"
SECOND_QUESTION = "Enter path (directory) to 2.05 Starlane game"
COMPLETION = "Done! Your 1.03 game is now moved to a 2.05 game. Enjoy!"
BRAND = "Brought to you by Nebulix"


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def colour(n):
    return (_NAMES[n & 7], n >= 8)


# The terminal type the full-screen runs have, whatever the environment of
# the test run holds.
TERM = "xterm-256color"
SMALL_NOTICE = "The terminal is smaller than 80x24: plain output."


class UserScreen(pyte.Screen if pyte else object):
    """pyte's screen with the alternate screen of xterm (private mode 1049).
    pyte 0.8 only notes the mode and draws on the one screen; here entering
    saves the cursor and the user's screen and clears it, and leaving brings
    both back, as xterm and tmux do."""

    ALTERNATE = 1049

    def __init__(self, columns, lines):
        super().__init__(columns, lines)
        self.alternate = False
        self.entered_alternate = False
        self._saved = None

    def set_mode(self, *modes, **kwargs):
        if kwargs.get("private") and self.ALTERNATE in modes:
            modes = tuple(m for m in modes if m != self.ALTERNATE)
            if not self.alternate:
                self._saved = (copy.deepcopy(self.buffer), copy.deepcopy(self.cursor))
                self.alternate = self.entered_alternate = True
                self.erase_in_display(2)
        super().set_mode(*modes, **kwargs)

    def reset_mode(self, *modes, **kwargs):
        if kwargs.get("private") and self.ALTERNATE in modes:
            modes = tuple(m for m in modes if m != self.ALTERNATE)
            if self.alternate:
                self.buffer, self.cursor = self._saved
                self.alternate = False
                self.dirty.update(range(self.lines))
        super().reset_mode(*modes, **kwargs)


class Terminal:
    """The program in a pseudo-terminal (80x25 unless told), its output fed to
    pyte and kept as bytes. TERM is xterm-256color unless term says otherwise
    (None: not set); environment holds further variables to set."""

    def __init__(self, command, args, cwd, rows=25, columns=80, term=TERM, environment=None):
        self.screen = UserScreen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self.ended = False
        env = {k: v for k, v in os.environ.items() if k != "TERM"}
        if term is not None:
            env["TERM"] = term
        env.update(environment or {})
        self.child = pexpect.spawn(command, args, cwd=cwd, dimensions=(rows, columns), timeout=90, env=env)

    def _pump(self, timeout):
        try:
            data = self.child.read_nonblocking(65536, timeout)
        except pexpect.TIMEOUT:
            return
        except pexpect.EOF:
            self.ended = True
            return
        self.raw += data
        self.stream.feed(data)

    def resize(self, rows, columns):
        """Changes the terminal's size, as a user does with its window."""
        self._pump(0.1)
        self.screen.resize(rows, columns)
        self.child.setwinsize(rows, columns)

    def state(self):
        """What the screen shows: every cell's character and background, the
        foreground of every cell but a blank, and the cursor. pyte clears a
        cell to the default colours where a terminal clears it to the
        current background, always black here: the two are taken as one."""
        def shown(cell):
            background = "black" if cell.bg == "default" else cell.bg
            if cell.data == " ":
                return (" ", background)
            return (cell.data, background, cell.fg, cell.bold)

        cells = [[shown(self.screen.buffer[y][x]) for x in range(self.screen.columns)]
                 for y in range(self.screen.lines)]
        return cells, (self.screen.cursor.y, self.screen.cursor.x)

    def dump(self):
        rows = [f"{n + 1:2}|{line.rstrip()}" for n, line in enumerate(self.screen.display)]
        return "\n".join(rows)

    def wait_for(self, what, check, timeout=90):
        deadline = time.monotonic() + timeout
        while not check():
            if self.ended or time.monotonic() > deadline:
                raise Failure(f"waiting for {what}; the screen:\n{self.dump()}")
            self._pump(0.1)

    def row(self, r):
        return self.screen.display[r - 1].rstrip()

    def text_at(self, r, c, length):
        return self.screen.display[r - 1][c - 1 : c - 1 + length]

    def colour_at(self, r, c):
        cell = self.screen.buffer[r - 1][c - 1]
        return (cell.fg, cell.bold)

    def wait_row(self, r, text):
        self.wait_for(f"row {r} to read {text!r}", lambda: self.row(r) == text)

    def send(self, text):
        self.child.send(text)

    def finish(self, timeout=120):
        """Waits for the program to end; returns its exit status."""
        deadline = time.monotonic() + timeout
        while not self.ended:
            if time.monotonic() > deadline:
                raise Failure(f"the program did not end; the screen:\n{self.dump()}")
            self._pump(0.1)
        self.child.close()
        if self.child.signalstatus is not None:
            raise Failure(f"the program was killed by signal {self.child.signalstatus}")
        expect(not self.screen.alternate, f"the alternate screen was not left; the screen:\n{self.dump()}")
        return self.child.exitstatus


# Waits until no process of the session runs Wine's console host (whose
# program name ends in conhost.exe).
_CONSOLE_HOST_GONE = r"""
import os, time
session = os.getsid(0)
def hosts():
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                name = f.read().split(b"\0")[0]
            if os.getsid(int(pid)) == session and name.endswith(b"conhost.exe"):
                yield pid
        except OSError:
            pass
deadline = time.monotonic() + 30
while any(hosts()) and time.monotonic() < deadline:
    time.sleep(0.05)
"""


def console_host_gone():
    """A shell command for a shell line run in the terminal, before it reads
    what the program left there: under Wine it waits until Wine's console
    host, a process of its own, has ended. The host gives the terminal back
    (its settings, its colours) only after the program's process has ended,
    and the hang-up at the end of the terminal's session would kill it if it
    had not done so by then. Nothing for the Linux build."""
    if not under_wine():
        return ""
    return f"{shlex.quote(sys.executable)} -c {shlex.quote(_CONSOLE_HOST_GONE)}; "


def expect(condition, message):
    if not condition:
        raise Failure(message)


def wine_shows_colour(got, n):
    """Whether a cell shows colour n as Wine draws it: bold stays on after a
    bright colour, so a dark one may be bold too, and light grey is the
    terminal's own colour."""
    name, bold = got
    if n == LIGHT_GREY and name == "default":
        return True
    return name == _NAMES[n & 7] and (bold or n < 8)


def expect_colour(term, r, c, n):
    got = term.colour_at(r, c)
    if under_wine() and wine_shows_colour(got, n):
        return
    expect(got == colour(n), f"row {r} column {c}: colour {got}, expected {colour(n)}\n{term.dump()}")


def settled(term, check, timeout=20):
    """Makes the checks of a screen that the program has drawn. Under Wine,
    which writes text and cursor moves in separate writes, the screen may
    stand between two of them: the checks are made again as more output
    comes, until they pass or the time is up. Elsewhere they are made once."""
    if not under_wine():
        return check()
    deadline = time.monotonic() + timeout
    while True:
        try:
            return check()
        except Failure:
            if term.ended or time.monotonic() > deadline:
                raise
            term._pump(0.1)


def snapshot(directory):
    """Names, sizes, times and contents of every file below directory."""
    found = {}
    for root, dirs, files in os.walk(directory):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            digest = ""
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            found[os.path.relpath(path, directory)] = (st.st_size, st.st_mtime_ns, digest)
    return found


def tree_state(directory):
    """What a run must leave as it was in a directory tree: every entry below
    it and the directory itself, each with its kind and mode, its size, its
    modification time and, for a file, a digest of its bytes; a link with
    what it names."""
    found = {}
    for root, dirs, files in os.walk(directory):
        for name in [""] + dirs + files if root == directory else dirs + files:
            path = os.path.join(root, name) if name else root
            st = os.lstat(path)
            content = ""
            if stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    content = hashlib.sha256(f.read()).hexdigest()
            elif stat.S_ISLNK(st.st_mode):
                content = os.readlink(path)
            found[os.path.relpath(path, directory)] = (st.st_mode, st.st_size, st.st_mtime_ns, content)
    return found


def tree_changes(before, after):
    """What differs between two tree_state results, for a failure's message."""
    return {name: (before.get(name), after.get(name)) for name in sorted(set(before) | set(after))
            if before.get(name) != after.get(name)}


def check_failure_line(line, subject, what, reason=None):
    """A line that says what could not be used and why: the subject as the
    file layer was given it, then a reason (the file layer's words; exactly
    reason when one is given)."""
    lead = f"Cannot use {subject}: "
    expect(line.startswith(lead) and len(line) > len(lead), f"{what} is {line!r}, not {lead!r} and a reason")
    if reason is not None:
        expect(line == lead + reason, f"{what} is {line!r}, not {lead + reason!r}")


def check_first_screen(term, failure=None, reason=None):
    """The first screen as it stands before an answer is typed. failure is
    the subject of the path error the dialog restarted after, which row 1
    names in light red with its reason (exactly reason when one is given);
    without one, row 1 is empty."""
    term.wait_for("the first screen", lambda: term.row(3) == FIRST_QUESTION and term.row(7) == "?")

    def check():
        expect(term.row(4) == "or hit enter to use current directory", term.dump())
        expect(term.row(5) == "Example: C:\\STARLANE", term.dump())
        if failure is None:
            expect(term.row(1) == "", f"row 1 not empty\n{term.dump()}")
        else:
            check_failure_line(term.row(1), failure, f"row 1\n{term.dump()}\n", reason)
            expect(len(term.row(1)) <= 79, f"row 1 reaches column 80\n{term.dump()}")
            expect_colour(term, 1, 1, LIGHT_RED)
            expect_colour(term, 1, len(term.row(1)), LIGHT_RED)
            expect(term.screen.buffer[0][0].bg in ("black", "default"), "row 1 not on black")
        for r in (2, 6, 8, 9, 10):
            expect(term.row(r) == "", f"row {r} not empty\n{term.dump()}")
        expect_colour(term, 3, 1, GREEN)
        expect_colour(term, 5, 1, GREEN)
        expect_colour(term, 5, 10, YELLOW)
        expect(term.screen.cursor.y == 6 and term.screen.cursor.x == 2, "cursor not behind the prompt")

    settled(term, check)


def check_second_screen(term):
    term.wait_for("the second screen", lambda: term.row(3) == SECOND_QUESTION and term.row(8) == "?")

    def check():
        expect(term.row(4) == "<Q> to Quit,", term.dump())
        expect(term.row(5) == "or hit enter to use current directory", term.dump())
        expect(term.row(6) == "Example: C:\\SLNEXT", term.dump())
        expect_colour(term, 4, 1, GREEN)
        expect_colour(term, 4, 2, YELLOW)
        expect_colour(term, 4, 3, GREEN)
        expect_colour(term, 6, 10, YELLOW)

    settled(term, check)


def answer_first(term, typed, shown, failure=None):
    check_first_screen(term, failure)
    term.send(typed + "\r")
    term.wait_row(10, shown + " is the correct path? Y/N" if shown else " Use current directory? Y/N")

    def check():
        expect(term.row(7) == ("? " + typed).rstrip(), f"echo of {typed!r}\n{term.dump()}")
        if typed:
            expect_colour(term, 7, 3, GREEN)
        expect_colour(term, 10, 2, LIGHT_GREEN)

    settled(term, check)
    term.send("y")


def answer_second(term, typed, shown):
    check_second_screen(term)
    term.send(typed + "\r")
    term.wait_row(11, shown + " is the correct path? Y/N" if shown else " Use current directory? Y/N")
    settled(term, lambda: expect_colour(term, 11, 2, LIGHT_GREEN))
    term.send("y")


def quit_at_second_screen(term):
    check_second_screen(term)
    term.send("q\r")
    check_brand_screen(term)
    term.send(" ")


def check_brand_screen(term):
    term.wait_for("the brand screen", lambda: term.text_at(12, 28, len(BRAND)) == BRAND)

    def check():
        expect(term.row(12) == " " * 27 + BRAND, term.dump())
        for r in range(1, term.screen.lines + 1):
            expect(r == 12 or term.row(r) == "", f"row {r} not empty\n{term.dump()}")
        expect_colour(term, 12, 28, YELLOW)

    settled(term, check)


# The line a run of the dialog leaves on standard error once the screen is
# given back: the backup it made, converted or not wholly, and the command
# that puts the 2.05 directory back.
CONVERTED_LINE = re.compile(r"slconvert: (?P<directory>.+): converted; its backup is (?P<folder>.+) "
                            r"\(undo with: slconvert --restore (?P<restore>.+)\)")
PARTLY_LINE = re.compile(r"slconvert: (?P<directory>.+): not wholly converted: what was written stays, and its "
                         r"backup (?P<folder>.+) holds what was there before \(put it back with: "
                         r"slconvert --restore (?P<restore>.+)\)")


def undo_command(directory):
    """The command that undoes a conversion into directory, a plain name, as
    the program writes it."""
    return f"slconvert --restore {directory}"


def rows_text(term, first, last):
    """Rows first to last of the screen as one line, as the terminal wraps a
    long line at its width."""
    return "".join(term.screen.display[r - 1] for r in range(first, last + 1)).rstrip()


def check_cleared_at_end(term, shell_line=None, converted=False):
    """After a normal end the user's screen is back as it was (empty in a new
    terminal, or holding the shell's line), the program's screen gone with
    the alternate screen; a run that converted has left the line naming its
    backup there, from standard error (the same terminal). Under Wine, which
    has no alternate screen, the screen is left as the brand screen leaves
    it: cleared, but for that line."""
    expect(under_wine() or term.screen.entered_alternate, "the program did not draw on the alternate screen")
    first = 1
    if shell_line:
        expect(term.row(1) == shell_line, f"row 1 is not {shell_line!r} at the end\n{term.dump()}")
        first = 2
    if converted:
        last = first
        while last < term.screen.lines and term.row(last + 1) != "":
            last += 1
        line = rows_text(term, first, last)
        expect(CONVERTED_LINE.fullmatch(line), f"no line naming the backup at the end: {line!r}\n{term.dump()}")
        first = last + 1
    for r in range(first, term.screen.lines + 1):
        expect(term.row(r) == "", f"row {r} is not '' at the end\n{term.dump()}")
    expect(not term.screen.cursor.hidden, "the cursor is hidden at the end")


def separator():
    """The file system's separator as the program writes it: '\\' in the
    Windows build."""
    return "\\" if under_wine() else "/"


def in_directory(directory, name):
    """The path of a file in a directory as the program makes it of the
    directory given: the directory and the file system's separator."""
    return directory + separator() + name


def check_diagnostics(line, subject, code):
    """The line standard error gets for a failure that ended the run: what
    failed (the path as the file layer was given it), why, and the code."""
    lead, end = f"slconvert: {subject}: ", f" (error {code})"
    expect(line.startswith(lead) and line.endswith(end) and len(line) > len(lead) + len(end),
           f"diagnostics {line!r}, not {lead!r}, a reason and {end!r}")


def check_error_after_end(term, code, subject, first_row=1, partly=False):
    """After an error the user's screen is back with the error line on it,
    where the cursor stood before the run, then the diagnostics line that
    standard error (the same terminal) got after the alternate screen was
    left, and, for a run that failed after its first change (partly), the
    line naming its backup, and nothing else of the program's."""
    line = f"Error #  {code}  Noted"
    if under_wine():
        # No alternate screen: the line is printed once, after the console is
        # given back, on the screen the error cleared; the diagnostics line
        # follows it there, as the console wraps it at 80 columns.
        expect(term.raw.count(line.encode()) == 1, f"the error line is not printed once: {term.raw[-300:]!r}")
        expect(term.row(first_row) == line, f"no error line at the end\n{term.dump()}")
        below = range(first_row + 1, term.screen.lines + 1)
        rows = next((n for n, r in enumerate(below) if term.row(r) == ""), len(below))
        shown = "".join(term.screen.display[r - 1] for r in below[:rows]).rstrip()
        if partly:
            # The two lines, each wrapped at 80 columns: parted where the
            # backup's line begins.
            start = shown.find("slconvert: ", 1)
            expect(start > 0 and PARTLY_LINE.fullmatch(shown[start:]), f"no line naming the backup: {shown!r}")
            shown = shown[:start].rstrip()
        check_diagnostics(shown, subject, code)
        for r in below[rows:]:
            expect(term.row(r) == "", f"row {r} not empty\n{term.dump()}")
        return
    expect(term.screen.entered_alternate, "the program did not draw on the alternate screen")
    drawn, _, after = term.raw.rpartition(b"\x1b[?1049l")
    expect(line.encode() in drawn, f"the error line was not on the program's screen: {drawn[-200:]!r}")
    expect(b"slconvert:" not in drawn, f"a diagnostics line on the program's screen: {drawn[-300:]!r}")
    lines = after.replace(b"\r", b"").decode(errors="replace").split("\n")
    count = 4 if partly else 3
    expect(len(lines) == count and lines[0] == line and lines[-1] == "",
           f"after leaving the alternate screen: {after!r}")
    check_diagnostics(lines[1], subject, code)
    if partly:
        expect(PARTLY_LINE.fullmatch(lines[2]), f"no line naming the backup: {lines[2]!r}")
    expect(term.row(first_row) == line, f"no error line on the user's screen\n{term.dump()}")
    # The diagnostics lines as the terminal wraps them at 80 columns.
    row = first_row + 1
    for said in lines[1:-1]:
        rows = -(-len(said) // term.screen.columns)
        expect(rows_text(term, row, row + rows - 1) == said, f"no line {said!r} below the error line\n{term.dump()}")
        row += rows
    for r in range(row, term.screen.lines + 1):
        expect(term.row(r) == "", f"row {r} not empty\n{term.dump()}")


# A line the shell writes before the program starts, to be found on the
# user's screen again after the end.
SHELL_LINE = "the user's own screen"


def make_game(tmp):
    old = os.path.join(tmp, "old")
    new = os.path.join(tmp, "new")
    os.mkdir(old)
    os.mkdir(new)
    return old, new


def put_empty_game(old):
    """The least a 1.03 directory holds to be a game: an empty SLDATA.DAT."""
    with open(os.path.join(old, "SLDATA.DAT"), "wb"):
        pass


# The six phase headings with their colours and dot counts, in order.
PHASES = [("Setting Configurations", 2, 32), ("Moving Player and Ship Records", 3, 50),
          ("Moving Sector Records", 4, 100), ("Moving Port Records", 5, 80),
          ("Moving Planet Records", 6, 50), ("Moving Miscellaneous Records", 8, 40)]


def check_progress(term):
    r = 3
    for heading, heading_colour, dots in PHASES:
        while r <= 21 and term.row(r) != heading:
            r += 1
        expect(r <= 21, f"heading {heading!r} missing\n{term.dump()}")
        expect_colour(term, r, 1, heading_colour)
        r += 1
        counted = 0
        while term.row(r) and set(term.row(r)) == {"."}:
            counted += len(term.row(r))
            expect_colour(term, r, 1, WHITE)
            r += 1
        expect(counted == dots, f"{counted} dots after {heading!r}, expected {dots}\n{term.dump()}")
    expect(term.row(3) == PHASES[0][0], "the first heading is not on row 3")


def can_mount_tmpfs(tmp):
    if os.geteuid() != 0:
        return "it needs root to mount a tmpfs"
    if shutil.which("unshare") is None:
        return "unshare is not installed"
    probe = os.path.join(tmp, "probe")
    os.mkdir(probe)
    result = subprocess.run(
        ["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o nr_inodes=4 tmpfs "$1"', "sh", probe],
        capture_output=True,
    )
    os.rmdir(probe)
    if result.returncode != 0:
        return "a tmpfs cannot be mounted here: " + result.stderr.decode(errors="replace").strip()
    return None


def unprivileged_user():
    """The command prefix and the ids that run the program without the power
    to write a read-only file: setpriv to nobody under root, nothing
    otherwise. Raises Skip when root has no way to drop that power."""
    if os.geteuid() != 0:
        return [], None
    if shutil.which("setpriv") is None:
        raise Skip("setpriv is not installed; it runs the program as an ordinary user")
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        raise Skip("there is no user nobody to run the program as") from None
    ids = (nobody.pw_uid, nobody.pw_gid)
    return ["setpriv", f"--reuid={ids[0]}", f"--regid={ids[1]}", "--clear-groups"], ids


def read(path):
    with open(path) as f:
        return f.read().strip()


def text_lines(text, windows=None):
    """Text the program wrote with line feeds for line ends: the Windows
    build (windows; by default the build under test is that under --wine)
    ends every line of its text with CR LF."""
    if under_wine() if windows is None else windows:
        expect("\n" not in text.replace("\r\n", ""), f"a line not ended with CR LF: {text[:300]!r}")
        text = text.replace("\r\n", "\n")
    return text


def plain_lines(output, windows=None):
    """A scripted run's output as text with line feeds for line ends."""
    return text_lines(output.decode(errors="replace"), windows)


def run_piped(command, cwd, answers, timeout, windows=None, env=None):
    """Runs command in cwd with answers (bytes) on a pipe as its standard
    input, or with no input when answers is None; returns its exit status
    and its standard output and error as plain_lines makes them (windows as
    there: the Linux build's program under --wine is not the Windows
    build). env is the environment, by default this one's."""
    run = subprocess.run(command, input=answers, stdin=subprocess.DEVNULL if answers is None else None,
                         capture_output=True, cwd=cwd, timeout=timeout, env=env)
    return run.returncode, plain_lines(run.stdout, windows), plain_lines(run.stderr, windows)


# ---------------------------------------------------------------------------
# Games on disk: demo games from make_demo_game, full runs over them.


def build_demo_game(directory, *options):
    os.makedirs(directory, exist_ok=True)
    run = subprocess.run([given.demo_builder, directory, *options], capture_output=True, timeout=120)
    expect(run.returncode == 0, f"make_demo_game {' '.join(options)} failed: {run.stderr!r}")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


# The start of the name of every backup folder a conversion makes in the
# 2.05 directory.
BACKUP_START = "slconvert-backup-"


def backup_folders(directory):
    """The backup folders in a 2.05 directory, in the order of their names."""
    return sorted(name for name in os.listdir(directory)
                  if name.startswith(BACKUP_START) and os.path.isdir(os.path.join(directory, name)))


def read_all(directory):
    """Every file of a directory by name, the backup folders left out."""
    folders = set(backup_folders(directory))
    return {name: read_bytes(os.path.join(directory, name)) for name in os.listdir(directory)
            if name not in folders}


def game_names(directory):
    """The names in a 2.05 directory, sorted, its backup folders left out."""
    folders = set(backup_folders(directory))
    return sorted(name for name in os.listdir(directory) if name not in folders)


def pattern(length, records, seed):
    """Known bytes for records 1 to records, different in every record."""
    return bytes((seed + 31 * n + 7 * i) % 251 for n in range(records) for i in range(length))


def prefill_target(new):
    """2.05 files as an earlier 2.05 game left them, some reaching past the
    records a run writes; ALIENS.DAT longer than the 1.03 copy."""
    # Each file's records and the seed of their bytes.
    records = {"SLSECT.DAT": (1002, 1), "SLUSER.DAT": (2, 2), "SLPORT.DAT": (1, 3), "SLPLAN.DAT": (155, 4),
               "FERRENGI.DAT": (45, 5)}
    files = {name: pattern(GAME.written[name].length, count, seed) for name, (count, seed) in records.items()}
    files["ALIENS.DAT"] = pattern(1, 5000, 6)
    for name, data in files.items():
        with open(os.path.join(new, name), "wb") as f:
            f.write(data)
    return files


def convert_with_pipes(program, cwd, old, new, make=True, windows=None):
    """A full run with the answers on a pipe, into a new directory (made
    here unless make is false); windows as for run_piped."""
    if make:
        os.mkdir(os.path.join(cwd, new))
    answers = f"{old}\ny\n{new}\ny\n\n\n".encode()
    status, out, _ = run_piped([program], cwd, answers, timeout=240, windows=windows)
    expect(status == 0 and COMPLETION in out, f"exit status {status}\n{out}")


def expect_waiting(term):
    """The program waits for a key: it neither ends nor changes the screen."""
    shown = term.dump()
    term._pump(0.5)
    expect(not term.ended and term.dump() == shown, f"the program did not wait for a key\n{term.dump()}")


def convert_in_terminal(program, tmp, old, new, rows=25):
    """A full run in a terminal; returns the terminal."""
    term = Terminal(program, [], tmp, rows=rows)
    answer_first(term, old, old.upper())
    answer_second(term, new, new.upper())
    # The completion line, then the cursor at the start of the row below it.
    term.wait_for("the completion screen", lambda: term.row(22) == COMPLETION and term.screen.cursor.y == 22,
                  timeout=240)

    def check():
        expect(term.screen.cursor.x == 0, "cursor not at the start of the row below the completion line")
        expect_colour(term, 22, 1, YELLOW)
        expect_colour(term, 22, len(COMPLETION), YELLOW)
        check_progress(term)
        expect(term.row(23) == "Wait...", f"no Wait... below the completion line\n{term.dump()}")

    settled(term, check)
    expect_waiting(term)
    term.send(" ")
    check_brand_screen(term)
    expect_waiting(term)
    term.send(" ")
    status = term.finish()
    expect(status == 0, f"exit status {status}")
    check_cleared_at_end(term, converted=True)
    return term


# tmpfs allocates file data in whole pages.
PAGE = os.sysconf("SC_PAGE_SIZE")


def pages(size):
    return -(-size // PAGE)


def stopped_by(program, signal_name, call, when, path=None):
    """The command that runs the program with strace sending it the signal at
    the when-th call of that system call (of those on path, if given)."""
    on_path = ["-P", path] if path else []
    return ["strace", "-f", "-o", "/dev/null", *on_path, "-e", f"trace={call}",
            "-e", f"inject={call}:signal={signal_name}:when={when}", program]


def traced_env():
    """The environment of a converter under strace: LeakSanitizer cannot work
    under ptrace, so a sanitizer build goes without it there; other builds
    ignore the setting."""
    env = dict(os.environ)
    options = env.get("ASAN_OPTIONS")
    env["ASAN_OPTIONS"] = f"{options}:detect_leaks=0" if options else "detect_leaks=0"
    return env


def held_at_record_write(command, cwd, path, answers=None, when=1):
    """Starts command in cwd under strace, which stops the converter with
    SIGSTOP as it makes its when-th write to the file at path (the file set
    stores a 2.05 record file with one write when it closes it), and waits
    for that. Standard input is a pipe that gets answers
    and is closed, or none; standard output is dropped, standard error a
    pipe. Returns the strace process, whose exit status is the converter's,
    and the converter's pid; SIGCONT lets it go on. Skips where strace is
    missing or cannot trace."""
    if shutil.which("strace") is None:
        raise Skip("strace is not installed; it holds the converter midway")
    log = os.path.join(cwd, "strace.log")
    open(log, "w").close()  # there to be read before strace writes it
    stop = ["strace", "-f", "-o", log, "-P", path, "-e", "trace=pwrite64",
            "-e", f"inject=pwrite64:signal=SIGSTOP:when={when}"]
    # The held converter goes without LeakSanitizer (traced_env); other runs
    # of a case keep it.
    tracer = subprocess.Popen(stop + command, stdin=subprocess.DEVNULL if answers is None else subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=cwd, env=traced_env())
    if answers is not None:
        tracer.stdin.write(answers)
        tracer.stdin.close()
    deadline = time.monotonic() + 60
    while tracer.poll() is None:
        with open(log, errors="replace") as f:
            for line in f:
                if line.rstrip().endswith("--- stopped by SIGSTOP ---"):
                    return tracer, int(line.split()[0])
        if time.monotonic() > deadline:
            tracer.kill()
            tracer.wait()
            raise Failure("the converter did not stop")
        time.sleep(0.05)
    error = tracer.stderr.read().decode(errors="replace")
    if "ptrace" in error.lower() or "operation not permitted" in error.lower():
        raise Skip(f"strace cannot trace here: {error.strip()}")
    raise Failure(f"the converter ended with {tracer.returncode} before it stopped: {error}")


def check_same_day(day):
    """Runs compared with each other must see the same date, which decides
    the day stamps they write."""
    if time.localtime()[:3] != day:
        raise Skip("the date changed between the runs compared")


def run_cli(program, cwd, *args, status=0):
    """Runs the program with the arguments and no input; returns its standard
    output and standard error as text after checking its exit status."""
    got, out, err = run_piped([program, *args], cwd, None, timeout=240)
    expect(got == status, f"slconvert {' '.join(args)}: exit status {got}, "
                          f"expected {status}\nstdout: {out[:500]}\nstderr: {err}")
    return out, err


# ---------------------------------------------------------------------------
# The record layouts and the file table, as the layout printer prints them
# from the program's headers.


@functools.cache
def printed():
    """The layout printer's JSON, read once."""
    if given.layouts is None:
        raise Failure("no layout printer: give --layouts=PRINT_LAYOUTS")
    run = subprocess.run([given.layouts], capture_output=True, timeout=120)
    expect(run.returncode == 0, f"print_layouts failed with {run.returncode}: {run.stderr!r}")
    return json.loads(run.stdout)


class Field(typing.NamedTuple):
    """A field of a record layout: its offset and width in the record and its
    type ("uint8", "int16", "int32", "real6", "float64" or "block")."""

    offset: int
    width: int
    type: str

    @property
    def end(self):
        return self.offset + self.width

    def view(self, record):
        """The field's bytes in the record."""
        return record[self.offset : self.end]

    def get(self, record):
        """The field's number: a one-byte field unsigned, the wider ones
        signed, little-endian."""
        expect(self.type in ("uint8", "int16", "int32"), f"a {self.type} field is not read as a number")
        return int.from_bytes(self.view(record), "little", signed=self.type != "uint8")

    def amount(self, record):
        """A six-byte real field's value: the exponent byte first (bias
        129, none at all for six zero bytes), then 39 bits of fraction, least
        significant byte first, and the sign in the top bit of the last
        byte."""
        expect(self.type == "real6", f"a {self.type} field is not read as a six-byte real")
        stored = self.view(record)
        if not any(stored):
            return 0.0
        fraction = int.from_bytes(stored[1:], "little") & ((1 << 39) - 1)
        magnitude = math.ldexp((1 << 39) + fraction, stored[0] - 129 - 39)
        return -magnitude if stored[5] & 0x80 else magnitude

    def encoded(self, value):
        """The bytes the field holds for value: a number as get reads it, or
        bytes of the field's width as they are."""
        if isinstance(value, bytes):
            expect(len(value) == self.width, f"{len(value)} bytes for a field of {self.width}")
            return value
        return value.to_bytes(self.width, "little", signed=self.type != "uint8")


class Layout:
    """A record layout by its name in the program (TargetSectorRecord): its
    record length, its fields as attributes (a list of fields, such as the
    links of a sector, as a list, entry 1 first) and, where its items are numbered, the
    record of each item. Read from the printer at first use."""

    def __init__(self, name):
        self._name = name

    def _printed(self):
        layouts = printed()["layouts"]
        expect(self._name in layouts, f"print_layouts gives no layout {self._name}")
        return layouts[self._name]

    @property
    def length(self):
        return self._printed()["length"]

    def record_number(self, item):
        """The record of item (a sector, port, planet slot or player slot)."""
        layout = self._printed()
        expect("recordNumberOffset" in layout, f"print_layouts numbers no items of {self._name}")
        return layout["recordNumberOffset"] + item

    def record(self, data, n):
        """Record n (from 1) of a file's bytes: shorter or empty past its end."""
        return data[(n - 1) * self.length : n * self.length]

    def has_field(self, name):
        """Whether print_layouts gives the layout a field of this name."""
        return name in self._printed()["fields"]

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        fields = self._printed()["fields"]
        if name in fields:
            return Field(**fields[name])
        # A list's entries are named from 1 on: links[1] is a sector's first link.
        entries = []
        while f"{name}[{len(entries) + 1}]" in fields:
            entries.append(Field(**fields[f"{name}[{len(entries) + 1}]"]))
        expect(entries, f"print_layouts gives {self._name} no field {name}; add it there")
        return entries


def put_field(path, layout, n, field, value):
    """Writes value (a number or bytes, as Field.encoded takes it) into the
    field of record n of the file, in place."""
    with open(path, "r+b") as f:
        f.seek((n - 1) * layout.length + field.offset)
        f.write(field.encoded(value))


SOURCE_SECTOR = Layout("SourceSectorRecord")
SOURCE_PORT = Layout("SourcePortRecord")
SOURCE_PLAYER = Layout("SourcePlayerRecord")
SOURCE_SHIP = Layout("SourceShipRecord")
SOURCE_SETTINGS_A = Layout("SourceSettingsRecordA")
SOURCE_SETTINGS_B = Layout("SourceSettingsRecordB")
SOURCE_PLANET = Layout("SourcePlanetRecord")
SOURCE_BANK = Layout("SourceBankRecord")
SOURCE_TRAVELS = Layout("SourceTravelsRecord")
SOURCE_AVOIDS = Layout("SourceAvoidsRecord")
SOURCE_FERRENGI = Layout("SourceFerrengiRecord")
TARGET_SECTOR = Layout("TargetSectorRecord")
TARGET_PORT = Layout("TargetPortRecord")
TARGET_USER = Layout("TargetUserRecord")
TARGET_SHIP = Layout("TargetShipRecord")
TARGET_PLANET = Layout("TargetPlanetRecord")
TARGET_FERRENGI = Layout("TargetFerrengiRecord")


class Written(typing.NamedTuple):
    """A 2.05 file a run writes records of: its record length and the first
    and last record written."""

    length: int
    first: int
    last: int

    @property
    def records(self):
        return range(self.first, self.last + 1)

    @property
    def size(self):
        """How long a run leaves the file when it was shorter: to the end of
        the last record written."""
        return self.last * self.length


@functools.cache
def _game():
    facts = printed()
    numbering = facts["numbering"]
    written = {name: Written(w["recordLength"], w["firstRecord"], w["lastRecord"])
               for name, w in facts["writtenFiles"].items()}
    return types.SimpleNamespace(
        old_files=facts["oldGameFiles"], copied=facts["copiedFiles"], written=written,
        new_files=sorted(list(written) + facts["copiedFiles"]),
        sectors=range(1, numbering["sectorCount"] + 1), ports=range(1, numbering["portCount"] + 1),
        planets=range(1, numbering["planetCount"] + 1),
        player_slots=range(numbering["firstPlayerSlot"], numbering["lastPlayerSlot"] + 1),
        lowest_owner=numbering["lowestOwner"], highest_owner=numbering["highestOwner"])


class _Game:
    """The files and numbering of the games, read from the printer at first
    use: old_files (the 1.03 files of the file set, in slot order), copied
    (the files copied byte for byte), written (each 2.05 file a run writes
    records of, by name, as Written, in the order of the phases), new_files
    (every file a full run leaves in the 2.05 directory, sorted), sectors,
    ports and planets (the numbers of each), player_slots (their record
    numbers), lowest_owner and highest_owner (the range of an owner
    reference)."""

    def __getattr__(self, name):
        return getattr(_game(), name)


GAME = _Game()
