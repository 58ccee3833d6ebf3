#!/usr/bin/python3
"""End-to-end runs of slconvert in a real pseudo-terminal, read back through a
terminal emulator (pyte), with the files on disk checked afterwards.

Usage: run_e2e.py PROGRAM DEMO_BUILDER CASE
       run_e2e.py --wine [--holder=HOLD_FILE.exe] [--linux=PROGRAM] PROGRAM.exe DEMO_BUILDER.exe CASE
       run_e2e.py [--wine] --list

DEMO_BUILDER is make_demo_game, which writes the 1.03 games of the full runs.
--list prints the names of the cases, one a line (the build makes one test of
each).

--wine runs the Windows build under Wine, through tools/wine_server.sh run:
the cases that Wine can show, the command line's path errors as Windows words
and parts them, and two of Windows alone (a 2.05 file that another program
holds, HOLD_FILE.exe; the bytes of a conversion and the report of a dry run
compared with those of the Linux build's PROGRAM). The Windows build parts
paths at '\' and ends its lines of text with CR LF. Wine is not Windows: it
writes text and cursor moves in separate writes, leaves bold on after a
bright colour, writes light grey as the terminal's own colour, has no
alternate screen, and draws a console with escape sequences of its own.
Under --wine the checks take those as they come; they are not loosened
otherwise.

Exit status: 0 passed, 1 failed, 77 skipped (a fault this machine cannot set
up, such as a tmpfs mount without root).
"""

import copy
import filecmp
import hashlib
import os
import pwd
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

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
DEMO_BUILDER = None  # make_demo_game, from the command line
WINE = False  # the Windows build under Wine (--wine)
HOLDER = None  # hold_file.exe under Wine (--holder)
LINUX_PROGRAM = None  # the Linux build's program to compare with (--linux)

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
SOURCE_FILES = ["SLDATA.DAT", "SHIPFILE.DAT", "GALABANK.DAT", "FERRENGI.DAT", "TRAVELS.DAT", "AVOIDS.DAT"]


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
    (None: not set)."""

    def __init__(self, command, args, cwd, rows=25, columns=80, term=TERM):
        self.screen = UserScreen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self.ended = False
        env = {k: v for k, v in os.environ.items() if k != "TERM"}
        if term is not None:
            env["TERM"] = term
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
    if WINE and wine_shows_colour(got, n):
        return
    expect(got == colour(n), f"row {r} column {c}: colour {got}, expected {colour(n)}\n{term.dump()}")


def settled(term, check, timeout=20):
    """Makes the checks of a screen that the program has drawn. Under Wine,
    which writes text and cursor moves in separate writes, the screen may
    stand between two of them: the checks are made again as more output
    comes, until they pass or the time is up. Elsewhere they are made once."""
    if not WINE:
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


def check_cleared_at_end(term, shell_line=None):
    """After a normal end the user's screen is back as it was (empty in a new
    terminal, or holding the shell's line), the program's screen gone with
    the alternate screen. Under Wine, which has none, the screen is left as
    the brand screen leaves it: cleared."""
    expect(WINE or term.screen.entered_alternate, "the program did not draw on the alternate screen")
    for r in range(1, term.screen.lines + 1):
        want = shell_line if r == 1 and shell_line else ""
        expect(term.row(r) == want, f"row {r} is not {want!r} at the end\n{term.dump()}")
    expect(not term.screen.cursor.hidden, "the cursor is hidden at the end")


def in_directory(directory, name):
    """The path of a file in a directory as the program makes it of the
    directory given: the directory and the file system's separator, '\\' in
    the Windows build."""
    return directory + ("\\" if WINE else "/") + name


def check_diagnostics(line, subject, code):
    """The line standard error gets for a failure that ended the run: what
    failed (the path as the file layer was given it), why, and the code."""
    lead, end = f"slconvert: {subject}: ", f" (error {code})"
    expect(line.startswith(lead) and line.endswith(end) and len(line) > len(lead) + len(end),
           f"diagnostics {line!r}, not {lead!r}, a reason and {end!r}")


def check_error_after_end(term, code, subject, first_row=1):
    """After an error the user's screen is back with the error line on it,
    where the cursor stood before the run, then the diagnostics line that
    standard error (the same terminal) got after the alternate screen was
    left, and nothing else of the program's."""
    line = f"Error #  {code}  Noted"
    if WINE:
        # No alternate screen: the line is printed once, after the console is
        # given back, on the screen the error cleared; the diagnostics line
        # follows it there, as the console wraps it at 80 columns.
        expect(term.raw.count(line.encode()) == 1, f"the error line is not printed once: {term.raw[-300:]!r}")
        expect(term.row(first_row) == line, f"no error line at the end\n{term.dump()}")
        below = range(first_row + 1, term.screen.lines + 1)
        rows = next((n for n, r in enumerate(below) if term.row(r) == ""), len(below))
        shown = "".join(term.screen.display[r - 1] for r in below[:rows]).rstrip()
        check_diagnostics(shown, subject, code)
        for r in below[rows:]:
            expect(term.row(r) == "", f"row {r} not empty\n{term.dump()}")
        return
    expect(term.screen.entered_alternate, "the program did not draw on the alternate screen")
    drawn, _, after = term.raw.rpartition(b"\x1b[?1049l")
    expect(line.encode() in drawn, f"the error line was not on the program's screen: {drawn[-200:]!r}")
    expect(b"slconvert:" not in drawn, f"a diagnostics line on the program's screen: {drawn[-300:]!r}")
    lines = after.replace(b"\r", b"").decode(errors="replace").split("\n")
    expect(len(lines) == 3 and lines[0] == line and lines[2] == "",
           f"after leaving the alternate screen: {after!r}")
    check_diagnostics(lines[1], subject, code)
    expect(term.row(first_row) == line, f"no error line on the user's screen\n{term.dump()}")
    # The diagnostics line as the terminal wraps it at 80 columns.
    rows = -(-len(lines[1]) // term.screen.columns)
    shown = "".join(term.screen.display[r - 1] for r in range(first_row + 1, first_row + 1 + rows))
    expect(shown.rstrip() == lines[1], f"no diagnostics line below the error line\n{term.dump()}")
    for r in range(first_row + 1 + rows, term.screen.lines + 1):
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


def case_quit(program, tmp):
    old, new = make_game(tmp)
    with open(os.path.join(old, "SLDATA.DAT"), "wb") as f:
        f.write(bytes(range(256)) * 4)
    with open(os.path.join(new, "SLUSER.DAT"), "wb") as f:
        f.write(b"\x07" * 1426)
    before = snapshot(tmp)
    term = Terminal("/bin/sh", ["-c", 'echo "$1"; exec "$0"', program, SHELL_LINE], tmp)
    answer_first(term, "old", "OLD")
    quit_at_second_screen(term)
    status = term.finish()
    expect(status == 0, f"exit status {status}")
    check_cleared_at_end(term, SHELL_LINE)
    expect(snapshot(tmp) == before, "quitting changed the directories")


def case_missing_source(program, tmp):
    old, new = make_game(tmp)
    term = Terminal(program, [], tmp)
    answer_first(term, "nothere", "NOTHERE")
    answer_second(term, "new", "NEW")
    # Asked again from the start, saying what could not be used.
    check_first_screen(term, failure="nothere/")
    expect(sorted(os.listdir(tmp)) == ["new", "old"], f"created: {os.listdir(tmp)}")
    expect(os.listdir(new) == [] and os.listdir(old) == [], "a file was created")
    answer_first(term, "", "", failure="nothere/")
    quit_at_second_screen(term)
    status = term.finish()
    expect(status == 0, f"exit status {status}")


def put_empty_game(old):
    """The least a 1.03 directory holds to be a game: an empty SLDATA.DAT."""
    with open(os.path.join(old, "SLDATA.DAT"), "wb"):
        pass


def case_missing_target(program, tmp):
    old, new = make_game(tmp)
    put_empty_game(old)
    term = Terminal(program, [], tmp)
    answer_first(term, "old", "OLD")
    answer_second(term, "missing", "MISSING")
    check_first_screen(term, failure="missing/")
    expect(sorted(os.listdir(old)) == sorted(SOURCE_FILES), f"1.03 directory holds {os.listdir(old)}")
    for name in SOURCE_FILES:
        expect(os.path.getsize(os.path.join(old, name)) == 0, f"{name} is not empty")
    expect(not os.path.exists(os.path.join(tmp, "missing")), "the missing directory was created")
    expect(os.listdir(new) == [], "the 2.05 directory was written")
    # Paths typed in full find the directories; shown upper-cased.
    answer_first(term, old, old.upper(), failure="missing/")
    answer_second(term, new, new.upper())
    # The completion line is printed before the cursor moves below it.
    term.wait_for("the completion screen and the cursor below it",
                  lambda: term.row(22) == COMPLETION and term.screen.cursor.y == 22)
    expect_colour(term, 22, 1, YELLOW)
    expect(term.screen.cursor.x == 0, "cursor not below the completion line")
    check_progress(term)
    term.send(" ")
    check_brand_screen(term)
    term.send(" ")
    status = term.finish()
    expect(status == 0, f"exit status {status}")
    check_cleared_at_end(term)
    # Every 2.05 file as long as its last written record reaches (record
    # number times record length); the copies of empty files are empty.
    sizes = {"SLCFIG.DAT": 354, "SLUSER.DAT": 152 * 1426, "SLSHIP.DAT": 152 * 156,
             "SLSECT.DAT": 1001 * 128, "SLPORT.DAT": 401 * 120, "SLPLAN.DAT": 151 * 172,
             "FERRENGI.DAT": 41 * 76, "ALIENS.DAT": 0, "SLCORP.DAT": 0}
    got = {name: os.path.getsize(os.path.join(new, name)) for name in os.listdir(new)}
    expect(got == sizes, f"2.05 files {got}, expected {sizes}")
    # The 1.03 files are created when missing but never written.
    expect(sorted(os.listdir(old)) == sorted(SOURCE_FILES + ["ALIENS.DAT", "SLCORP.DAT"]),
           f"1.03 directory holds {os.listdir(old)}")
    for name in os.listdir(old):
        expect(os.path.getsize(os.path.join(old, name)) == 0, f"{name} in the 1.03 directory written")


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


def expect_dialog_again(term, source, target, unchanged, what, failure):
    """Answers both questions with (typed, shown) pairs; the first screen must
    come again, naming failure (a subject and its reason) on row 1, with
    unchanged() true, else the failure says what. Then answers the first
    question again, quits and expects status 0."""
    answer_first(term, *source)
    answer_second(term, *target)
    check_first_screen(term, *failure)
    expect(unchanged(), what)
    answer_first(term, *source, failure=failure[0])
    quit_at_second_screen(term)
    status = term.finish()
    expect(status == 0, f"exit status {status}")


def case_no_game(program, tmp):
    """A 1.03 directory without SLDATA.DAT holds no game: the dialog starts
    again and nothing is created in either directory, also when the 1.03
    directory is /dev (a scratch directory mounted over it)."""
    old, new = make_game(tmp)
    with open(os.path.join(old, "SHIPFILE.DAT"), "wb") as f:
        f.write(b"\x05" * 115)
    before = snapshot(tmp)
    term = Terminal(program, [], tmp)
    expect_dialog_again(term, ("old", "OLD"), ("new", "NEW"), lambda: snapshot(tmp) == before,
                        "a file was created or changed", ("old/SLDATA.DAT", NO_GAME))

    reason = can_mount_tmpfs(tmp)
    if reason:
        raise Skip("the case with /dev: " + reason)
    dev = os.path.join(tmp, "dev")
    os.mkdir(dev)
    before = snapshot(tmp)
    script = 'mount --bind "$1" /dev && exec "$2"'
    term = Terminal("unshare", ["-m", "sh", "-c", script, "sh", dev, program], tmp)
    expect_dialog_again(term, ("/dev", "/DEV"), ("new", "NEW"), lambda: snapshot(tmp) == before,
                        "a file was created in /dev or in new", ("/dev/SLDATA.DAT", NO_GAME))


def case_directory_full(program, tmp):
    reason = can_mount_tmpfs(tmp)
    if reason:
        raise Skip(reason)
    old, new = make_game(tmp)
    put_empty_game(old)
    # A tmpfs with room for its root and three files: the fourth 2.05 file
    # cannot be created.
    script = 'echo "$3"; mount -t tmpfs -o nr_inodes=4 tmpfs "$1" && exec "$2"'
    term = Terminal("unshare", ["-m", "sh", "-c", script, "sh", new, program, SHELL_LINE], tmp)
    answer_first(term, "old", "OLD")
    answer_second(term, new, new.upper())
    status = term.finish()
    expect(status == 67, f"exit status {status}")
    expect(term.row(1) == SHELL_LINE, f"the user's screen is not back\n{term.dump()}")
    check_error_after_end(term, 67, new + "/SLSECT.DAT", first_row=2)


def stty_run(program, tmp, shell_line):
    return Terminal("/bin/sh", ["-c", shell_line, program], tmp)


def read(path):
    with open(path) as f:
        return f.read().strip()


def check_restored(term, tmp, want_status):
    shell_status = term.finish()
    expect(shell_status == 0, f"the shell ended with {shell_status}")
    status = read(os.path.join(tmp, "status"))
    expect(status == str(want_status), f"exit status {status}, expected {want_status}")
    before = read(os.path.join(tmp, "before"))
    after = read(os.path.join(tmp, "after"))
    expect(before == after, f"terminal settings changed:\n{before}\n{after}")
    expect(not term.screen.cursor.hidden, "the cursor is hidden")
    expect(term.screen.cursor.attrs.fg == "default", "colours not reset")


def case_interrupt(program, tmp):
    make_game(tmp)
    # Ctrl-C reaches the whole foreground group; the shell outlives it with a
    # trap of its own (the program starts with the default action again).
    line = 'trap : INT; stty -g > before; "$0"; echo $? > status; stty -g > after'
    term = stty_run(program, tmp, line)
    check_first_screen(term)
    term.send("abc")
    term.wait_row(7, "? abc")
    term.send("\x03")
    check_restored(term, tmp, 130)


def case_terminate(program, tmp):
    make_game(tmp)
    # Without job control sh gives a background job /dev/null as input; the
    # terminal goes in through descriptor 3.
    line = 'stty -g > before; exec 3<&0; "$0" <&3 & echo $! > pid; wait $!; echo $? > status; stty -g > after'
    term = stty_run(program, tmp, line)
    answer_first(term, "old", "OLD")
    check_second_screen(term)
    os.kill(int(read(os.path.join(tmp, "pid"))), signal.SIGTERM)
    check_restored(term, tmp, 143)


def case_hidden_message(program, tmp):
    make_game(tmp)
    term = Terminal(program, [], tmp)
    check_first_screen(term)
    term.send("  \u00a7 \r")
    term.wait_row(21, " " * 22 + "Safe travels through the stars!")
    expect_colour(term, 21, 23, WHITE)
    expect(term.row(10) == "", "a confirmation was asked")
    term.send("k")
    term.wait_for("the first screen again", lambda: term.row(21) == "" and term.row(3) == FIRST_QUESTION)
    answer_first(term, "\u00a7x", "\u00a7X")  # with another character an ordinary answer
    quit_at_second_screen(term)
    status = term.finish()
    expect(status == 0, f"exit status {status}")


def text_lines(text, windows=None):
    """Text the program wrote with line feeds for line ends: the Windows
    build (windows; by default the build under test is that under --wine)
    ends every line of its text with CR LF."""
    if WINE if windows is None else windows:
        expect("\n" not in text.replace("\r\n", ""), f"a line not ended with CR LF: {text[:300]!r}")
        text = text.replace("\r\n", "\n")
    return text


def plain_lines(output, windows=None):
    """A scripted run's output as text with line feeds for line ends."""
    return text_lines(output.decode(errors="replace"), windows)


def run_piped(command, cwd, answers, timeout, windows=None):
    """Runs command in cwd with answers (bytes) on a pipe as its standard
    input, or with no input when answers is None; returns its exit status
    and its standard output and error as plain_lines makes them (windows as
    there: the Linux build's program under --wine is not the Windows
    build)."""
    run = subprocess.run(command, input=answers, stdin=subprocess.DEVNULL if answers is None else None,
                         capture_output=True, cwd=cwd, timeout=timeout)
    return run.returncode, plain_lines(run.stdout, windows), plain_lines(run.stderr, windows)


def text_file(path):
    """A text file the program wrote (a report), with line feeds for line
    ends."""
    return text_lines(read_bytes(path).decode())


def case_scripted(program, tmp):
    old, new = make_game(tmp)
    put_empty_game(old)
    status, out, err = run_piped([program], tmp, b"old\ny\nnew\nY\n\n\n", timeout=60)
    expect(status == 0, f"exit status {status}\n{out}\n{err!r}")
    expect("\x1b" not in out, f"escape sequences in the output:\n{out!r}")
    lines = out.split("\n")
    for line in [FIRST_QUESTION, "? old", "OLD is the correct path? Y/N", SECOND_QUESTION, "? new",
                 COMPLETION, " " * 27 + BRAND]:
        expect(line in lines, f"line {line!r} missing in:\n{out}")
    expect(lines.index(COMPLETION) < lines.index(" " * 27 + BRAND), "brand screen before completion")
    expect(os.path.isfile(os.path.join(new, "SLUSER.DAT")), "SLUSER.DAT not written")
    expect(max(len(line) for line in lines) <= 80, "a line is longer than 80 columns")
    expect(err == "", f"standard error after a normal end: {err!r}")

    # Input that ends while the dialog still needs an answer or a key stops
    # the program with the console failure, and says so on standard error.
    for answers in (b"", b"old\n", b"old\ny\n", b"old\ny\nnew\n"):
        status, out, err = run_piped([program], tmp, answers, timeout=60)
        expect(status == 62, f"{answers!r}: exit status {status}\n{out}")
        expect(out.endswith("\nError #  62  Noted\n"), f"{answers!r}: no error line at the end:\n{out}")
        expect(err == "slconvert: console input: end of input (error 62)\n", f"{answers!r}: standard error {err!r}")


def case_scripted_end_of_input(program, tmp):
    """Input that ends after the work is done (at the completion or the
    closing screen, also after Q) ends the program normally."""
    old, _ = make_game(tmp)
    build_demo_game(old, "--seed", "27")
    cases = [("quit", b"old\ny\nq\n", False), ("quit without a line end", b"old\ny\nq", False),
             ("at the completion screen", b"old\ny\nnew\ny\n", True),
             ("at the closing screen", b"old\ny\nnew\ny\n\n", True)]
    for name, answers, converts in cases:
        new = os.path.join(tmp, "new")
        shutil.rmtree(new)
        os.mkdir(new)
        status, out, err = run_piped([program], tmp, answers, timeout=120)
        expect(status == 0, f"{name}: exit status {status}\n{out}\n{err!r}")
        expect(err == "", f"{name}: standard error {err!r}")
        lines = out.split("\n")
        expect((COMPLETION in lines) == converts, f"{name}: the completion line\n{out}")
        expect(lines[-2:] == [" " * 27 + BRAND, ""], f"{name}: the closing screen is not last\n{out}")
        expect("Error #" not in out, f"{name}: an error line\n{out}")
        written = sorted(os.listdir(new))
        expect(written == (NEW_GAME_FILES if converts else []), f"{name}: 2.05 files {written}")


# ---------------------------------------------------------------------------
# Full runs over demo games from make_demo_game.

# The 2.05 record files: record length and the records a run writes.
WRITTEN = {"SLCFIG.DAT": (354, 1, 1), "SLUSER.DAT": (1426, 3, 152), "SLSHIP.DAT": (156, 3, 152),
           "SLSECT.DAT": (128, 2, 1001), "SLPORT.DAT": (120, 2, 401), "SLPLAN.DAT": (172, 2, 151),
           "FERRENGI.DAT": (76, 2, 41)}
COPIES = ["ALIENS.DAT", "SLCORP.DAT"]
# Every file a full run leaves in the 2.05 directory, sorted.
NEW_GAME_FILES = sorted(list(WRITTEN) + COPIES)


def build_demo_game(directory, *options):
    os.makedirs(directory, exist_ok=True)
    run = subprocess.run([DEMO_BUILDER, directory, *options], capture_output=True, timeout=120)
    expect(run.returncode == 0, f"make_demo_game {' '.join(options)} failed: {run.stderr!r}")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_all(directory):
    return {name: read_bytes(os.path.join(directory, name)) for name in os.listdir(directory)}


def record(data, length, n):
    return data[(n - 1) * length : n * length]


def i16(data, offset):
    return int.from_bytes(data[offset : offset + 2], "little", signed=True)


def i32(data, offset):
    return int.from_bytes(data[offset : offset + 4], "little", signed=True)


def pattern(length, records, seed):
    """Known bytes for records 1 to records, different in every record."""
    return bytes((seed + 31 * n + 7 * i) % 251 for n in range(records) for i in range(length))


def prefill_target(new):
    """2.05 files as an earlier 2.05 game left them, some reaching past the
    records a run writes; ALIENS.DAT longer than the 1.03 copy."""
    files = {"SLSECT.DAT": pattern(128, 1002, 1), "SLUSER.DAT": pattern(1426, 2, 2),
             "SLPORT.DAT": pattern(120, 1, 3), "SLPLAN.DAT": pattern(172, 155, 4),
             "FERRENGI.DAT": pattern(76, 45, 5), "ALIENS.DAT": pattern(1, 5000, 6)}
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
    check_cleared_at_end(term)
    return term


def check_lengths_and_kept_bytes(new_files, before, source_files):
    """Each 2.05 file reaches exactly the end of its last written record (or
    its old end, when longer); bytes outside the written records are as
    before, or zero where the file had none."""
    expect(sorted(new_files) == NEW_GAME_FILES, f"2.05 files: {sorted(new_files)}")
    for name, (length, first, last) in WRITTEN.items():
        data, old = new_files[name], before.get(name, b"")
        size = max(len(old), last * length)
        expect(len(data) == size, f"{name}: {len(data)} bytes, expected {size}")
        start, end = (first - 1) * length, last * length
        kept = old[:start].ljust(start, b"\0")
        expect(data[:start] == kept, f"{name}: records before {first} changed")
        expect(data[end:] == old[end:], f"{name}: records after {last} changed")
    for name in COPIES:
        data, old, source = new_files[name], before.get(name, b""), source_files[name]
        expect(len(source) > 0, f"the demo game has no {name}")
        expect(data[: len(source)] == source, f"{name}: not a copy of the 1.03 file")
        expect(data[len(source) :] == old[len(source) :], f"{name}: the bytes behind the copy changed")


def check_text(data, offset, what):
    length = data[offset]
    expect(1 <= length <= 41 or data[offset : offset + 42] == bytes(42), f"{what}: text length {length}")


def check_sectors(sect):
    """Returns the port numbers the sectors name."""
    named = set()
    for n in range(2, 1002):
        r = record(sect, 128, n)
        what = f"SLSECT.DAT record {n}"
        links = [i16(r, 84 + 2 * k) for k in range(6)]
        expect(all(0 <= s <= 1000 for s in links) and any(links), f"{what}: links {links}")
        expect(r[107:113] == bytes(6) and r[122:128] == bytes(6), f"{what}: reserved bytes set")
        expect(r[98] == 0 and r[106] == 0, f"{what}: flags set")
        port = i16(r, 96)
        expect(port == -2 or 0 <= port <= 400, f"{what}: port {port}")
        if port > 0:
            named.add(port)
        expect(0 <= i32(r, 99) <= 30000 and r[105] <= 99 and r[115] <= 2, f"{what}: counts or mode")
        for offset in (103, 113):
            expect(-60 <= i16(r, offset) <= 151, f"{what}: owner {i16(r, offset)}")
        check_text(r, 0, what)
        check_text(r, 42, what)
    return named


def check_ports(port_file, named):
    for p in range(1, 401):
        r = record(port_file, 120, p + 1)
        what = f"SLPORT.DAT record {p + 1}"
        expect(r[105] == (1 if p in named else 0), f"{what}: sector link {r[105]}, named {p in named}")
        expect(r[106:112] == bytes(6), f"{what}: reserved bytes set")
        want = {1: {0}, 2: {0}, 3: {9}}.get(p, set(range(1, 9)))
        expect(r[84] in want, f"{what}: class code {r[84]}")
        for k in range(3):
            limit, level = i16(r, 95 + 2 * k), i16(r, 89 + 2 * k)
            expect(75 <= limit <= 3250 and 0 <= level <= 10 * limit, f"{what}: limit {limit}, level {level}")
        expect(0 <= i16(r, 112) <= 151, f"{what}: owner {i16(r, 112)}")


def check_players(user, ship, travels, avoids):
    in_use = 0
    for n in range(3, 153):
        u, s = record(user, 1426, n), record(ship, 156, n)
        what = f"player {n}"
        expect(u[1405] in (0, 1) and s[88] == u[1405], f"{what}: in use {u[1405]}, ship {s[88]}")
        number = n - 1 if u[1405] else 0
        expect(i16(u, 1418) == number, f"{what}: player number {i16(u, 1418)}")
        expect(i16(s, 106) == number, f"{what}: ship owner {i16(s, 106)}")
        expect(s[77:88] == bytes(11), f"{what}: ship bytes 77 to 87 set")
        blocks = ((93, travels, "TRAVELS.DAT"), (718, avoids, "AVOIDS.DAT"))
        for offset, source, name in blocks:
            want = record(source, 132, n).ljust(132, b"\0") + bytes(493)
            expect(u[offset : offset + 625] == want, f"{what}: block of {name} not carried over")
        in_use += u[1405]
    expect(in_use > 0, "no player in use")


def check_planets(plan):
    expect(record(plan, 172, 2)[123] == 1, "the first planet slot is not in use")
    for n in range(2, 152):
        r = record(plan, 172, n)
        expect(r[123] in (0, 1) and 0 <= i16(r, 121) <= 1000, f"SLPLAN.DAT record {n}: in use or sector")
        expect(r[138:172] == bytes(34), f"SLPLAN.DAT record {n}: bytes 138 to 171 set")


def check_ferrengi(new, old):
    for n in range(2, 42):
        t, s = record(new, 76, n), record(old, 70, n).ljust(70, b"\0")
        expect(t[:54] == s[:54], f"FERRENGI.DAT record {n}: texts or first number differ")
        widened = [i32(t, 54 + 4 * k) for k in range(3)]
        expect(widened == [i16(s, 54 + 2 * k) for k in range(3)], f"FERRENGI.DAT record {n}: {widened}")
        expect(t[66:76] == s[60:70], f"FERRENGI.DAT record {n}: last five numbers differ")


def demo_game_run(program, tmp, options):
    old, new = make_game(tmp)
    build_demo_game(old, *options)
    source_before = snapshot(old)
    source_files = read_all(old)
    before = prefill_target(new)
    convert_in_terminal(program, tmp, "old", "new")
    expect(snapshot(old) == source_before, "the 1.03 directory changed")
    files = read_all(new)
    check_lengths_and_kept_bytes(files, before, source_files)
    named = check_sectors(files["SLSECT.DAT"])
    check_ports(files["SLPORT.DAT"], named)
    check_players(files["SLUSER.DAT"], files["SLSHIP.DAT"], source_files["TRAVELS.DAT"],
                  source_files["AVOIDS.DAT"])
    check_planets(files["SLPLAN.DAT"])
    check_ferrengi(files["FERRENGI.DAT"], source_files["FERRENGI.DAT"])
    return source_files


def case_case_collisions(program, tmp):
    """Directories spelled alike: where several match and none is spelled as
    typed or in upper case the name is ambiguous, and the dialog starts again
    with nothing created; among new, New and NEW the upper-case one is the
    2.05 directory."""
    for name in ("amb/game", "amb/Game", "old", "new", "New", "NEW"):
        os.makedirs(os.path.join(tmp, name))
    build_demo_game(os.path.join(tmp, "amb", "game"), "--seed", "27")
    build_demo_game(os.path.join(tmp, "old"), "--seed", "27")
    before = snapshot(tmp)
    answers = b"amb/gAmE\ny\nnEw\ny\n" + b"old\ny\nq\n\n"
    status, out, _ = run_piped([program], tmp, answers, timeout=60)
    expect(status == 0, f"exit status {status}\n{out}")
    expect(out.count(FIRST_QUESTION) == 2 and COMPLETION not in out, f"no restart:\n{out}")
    expect(snapshot(tmp) == before, "the ambiguous name created or changed a file")

    convert_with_pipes(program, tmp, "old", "nEw", make=False)
    expect(sorted(os.listdir(os.path.join(tmp, "NEW"))) == NEW_GAME_FILES,
           f"NEW holds {os.listdir(os.path.join(tmp, 'NEW'))}")
    for name in ("new", "New"):
        expect(os.listdir(os.path.join(tmp, name)) == [], f"{name} was written")

    # Spelled as typed, the directory is the one of that spelling: the game in
    # amb/game converts into new, and amb/Game stays empty.
    game_before = snapshot(os.path.join(tmp, "amb", "game"))
    convert_with_pipes(program, tmp, os.path.join(tmp, "amb", "game"), "new", make=False)
    expect(sorted(os.listdir(os.path.join(tmp, "new"))) == NEW_GAME_FILES,
           f"new holds {os.listdir(os.path.join(tmp, 'new'))}")
    expect(os.listdir(os.path.join(tmp, "amb", "Game")) == [], "amb/Game was written")
    expect(snapshot(os.path.join(tmp, "amb", "game")) == game_before, "the 1.03 game changed")
    expect(read_all(os.path.join(tmp, "new")) == read_all(os.path.join(tmp, "NEW")),
           "the game of amb/game and the same game of old convert differently")


def case_linked_files(program, tmp):
    """A 2.05 directory whose files are 1.03 files is refused before anything
    is written: the same directory for both games (in the terminal), a
    hard-linked copy of the 1.03 directory, and a 2.05 SLUSER.DAT that is a
    symbolic or a hard link to the 1.03 SLDATA.DAT (with piped answers). The
    dialog starts again; every 1.03 byte is unchanged."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "24")
    source_before = snapshot(old)

    term = Terminal(program, [], tmp)
    expect_dialog_again(term, ("old", "OLD"), ("old", "OLD"), lambda: snapshot(old) == source_before,
                        "the same directory: the 1.03 directory changed",
                        ("old/FERRENGI.DAT", A_FILE_OF_THE_OLD_GAME))

    subprocess.run(["cp", "-al", old, os.path.join(tmp, "copy")], check=True)
    os.symlink("../old/SLDATA.DAT", os.path.join(new, "SLUSER.DAT"))
    os.mkdir(os.path.join(tmp, "hard"))
    os.link(os.path.join(old, "SLDATA.DAT"), os.path.join(tmp, "hard", "SLUSER.DAT"))
    for target in ("copy", "new", "hard"):
        answers = f"old\ny\n{target}\ny\nold\ny\nq\n\n".encode()
        status, out, err = run_piped([program], tmp, answers, timeout=60)
        expect(status == 0, f"{target}: exit status {status}\n{out}")
        expect(COMPLETION not in out, f"{target}: the conversion ran\n{out}")
        expect(out.count(FIRST_QUESTION) == 2, f"{target}: the dialog did not start again\n{out}")
        expect(snapshot(old) == source_before, f"{target}: the 1.03 directory changed")
        first = "FERRENGI.DAT" if target == "copy" else "SLUSER.DAT"
        said = f"slconvert: cannot use {target}/{first}: {A_FILE_OF_THE_OLD_GAME} (error 75)"
        expect(said in err.splitlines(), f"{target}: standard error does not say {said!r}: {err!r}")
    expect(snapshot(os.path.join(tmp, "copy")) == source_before, "the hard-linked copy changed")


def stopped_tracee(tracer, log, timeout=60):
    """The pid of the process that strace (tracer) reports in log as
    stopped by SIGSTOP, or None when strace ends first."""
    deadline = time.monotonic() + timeout
    while tracer.poll() is None:
        with open(log, errors="replace") as f:
            for line in f:
                if line.rstrip().endswith("--- stopped by SIGSTOP ---"):
                    return int(line.split()[0])
        if time.monotonic() > deadline:
            raise Failure("the first converter did not stop")
        time.sleep(0.05)
    return None


def case_concurrent(program, tmp):
    """Two converters into one 2.05 directory: the second finds the
    directory locked and ends with 70 having written nothing; the first one's
    files are those of a run alone. strace stops the first converter at its
    600th record write (in the sector phase) until the second has ended."""
    if shutil.which("strace") is None:
        raise Skip("strace is not installed; it holds the first converter midway")
    old, new = make_game(tmp)
    other = os.path.join(tmp, "other")
    day = time.localtime()[:3]
    build_demo_game(old, "--seed", "25")
    build_demo_game(other, "--seed", "26")
    convert_with_pipes(program, tmp, "old", "ref")
    ref = read_all(os.path.join(tmp, "ref"))

    log = os.path.join(tmp, "strace.log")
    open(log, "w").close()  # there to be read before strace writes it
    stop = ["strace", "-f", "-o", log, "-e", "trace=pwrite64",
            "-e", "inject=pwrite64:signal=SIGSTOP:when=600"]
    # LeakSanitizer cannot work under ptrace: in a sanitizer build the held
    # converter goes without it (the second converter and the reference run
    # keep it); other builds ignore the setting.
    env = dict(os.environ)
    options = env.get("ASAN_OPTIONS")
    env["ASAN_OPTIONS"] = f"{options}:detect_leaks=0" if options else "detect_leaks=0"
    first = subprocess.Popen(stop + [program], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, cwd=tmp, env=env)
    first.stdin.write(b"old\ny\nnew\ny\n\n\n")
    first.stdin.close()
    try:
        pid = stopped_tracee(first, log)
        if pid is None:
            error = first.stderr.read().decode(errors="replace")
            if "ptrace" in error.lower() or "operation not permitted" in error.lower():
                raise Skip(f"strace cannot trace here: {error.strip()}")
            raise Failure(f"the first converter ended with {first.returncode} before it stopped: {error}")
        midway = snapshot(new)
        expect(0 < len(read_all(new)["SLSECT.DAT"]) < len(ref["SLSECT.DAT"]),
               "the first converter is not in the sector phase")
        second, out, _ = run_piped([program], tmp, b"other\ny\nnew\ny\n\n\n", timeout=60)
        expect(second == 70, f"the second converter ended with {second}\n{out}")
        expect(out.endswith("\nError #  70  Noted\n"), f"no error line at the end:\n{out}")
        expect(snapshot(new) == midway, "the second converter changed the 2.05 directory")
        os.kill(pid, signal.SIGCONT)
        status = first.wait(timeout=240)
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()
    expect(status == 0, f"the first converter ended with {status}")
    check_same_day(day)
    expect(read_all(new) == ref, "the 2.05 files are not those of the first converter's game alone")


def case_demo_game(program, tmp):
    demo_game_run(program, tmp, ["--seed", "20"])


def case_damaged_game(program, tmp):
    source = demo_game_run(program, tmp, ["--seed", "21", "--damage", "30"])
    # The damage reaches the sector links, so the checks above saw repaired ones.
    sldata = source["SLDATA.DAT"]
    bad = [n for n in range(153, 1153) for k in range(6)
           if not 0 <= i16(record(sldata, 126, n), 84 + 2 * k) <= 1000]
    expect(len(bad) > 0, "the damaged game has no damaged sector link")


# ---------------------------------------------------------------------------
# The command line: slconvert [OPTIONS] OLD_DIR NEW_DIR.

# The six phases as the command line's progress ends each: heading, then the
# records (or settings) done of all.
FINISHED_PHASES = [f"{heading}  {steps}/{steps}" for heading, steps in
                   [("Setting Configurations", 32), ("Moving Player and Ship Records", 150),
                    ("Moving Sector Records", 1000), ("Moving Port Records", 400),
                    ("Moving Planet Records", 150), ("Moving Miscellaneous Records", 40)]]
REPORT_HEADER = "file\trecord\titem\tfield\tread\twritten\trule"
USAGE = "Usage: slconvert [OPTIONS] OLD_DIR NEW_DIR"


def run_cli(program, cwd, *args, status=0):
    """Runs the program with the arguments and no input; returns its standard
    output and standard error as text after checking its exit status."""
    got, out, err = run_piped([program, *args], cwd, None, timeout=240)
    expect(got == status, f"slconvert {' '.join(args)}: exit status {got}, "
                          f"expected {status}\nstdout: {out[:500]}\nstderr: {err}")
    return out, err


def check_summary(err, old, new, dry_run=False):
    """The progress lines of a run without a terminal, then its summary."""
    lines = err.split("\n")
    expect(lines[:6] == FINISHED_PHASES, f"progress lines:\n{err}")
    first = (f"Dry run: converted {old} into {new} in memory; neither directory was changed."
             if dry_run else f"Converted {old} into {new}.")
    expect(lines[6] == first, f"summary:\n{err}")
    expect(lines[7].startswith("Files written: SLCFIG.DAT (1 record), SLUSER.DAT (150 records)"),
           f"summary:\n{err}")
    expect(lines[8].startswith("Files copied: ALIENS.DAT ("), f"summary:\n{err}")
    expect(lines[9] == "Records written: 1891", f"summary:\n{err}")
    expect(lines[10].startswith("Values repaired: ") and lines[11:] == [""], f"summary:\n{err}")
    return int(lines[10].split(": ")[1])


def prefill_config(new):
    """A 2.05 configuration record whose unconverted bytes the run keeps."""
    with open(os.path.join(new, "SLCFIG.DAT"), "wb") as f:
        f.write(pattern(354, 2, 7))


def case_cli_same_as_dialog(program, tmp):
    """The command line writes, byte for byte, the files the dialog writes for
    the same directories and date, for a clean and a damaged game; its
    progress and summary go to standard error, nothing to standard output."""
    for n, options in enumerate([["--seed", "30"], ["--seed", "31", "--damage", "30"]]):
        old = os.path.join(tmp, f"old{n}")
        build_demo_game(old, *options)
        source_before = snapshot(old)
        day = time.localtime()[:3]
        targets = [os.path.join(tmp, f"{name}{n}") for name in ("dialog", "cli", "quiet")]
        for target in targets:
            os.mkdir(target)
            prefill_target(target)
            prefill_config(target)
        convert_with_pipes(program, tmp, f"old{n}", f"dialog{n}", make=False)
        out, err = run_cli(program, tmp, f"old{n}", f"cli{n}")
        expect(out == "", f"standard output: {out[:300]}")
        repaired = check_summary(err, f"old{n}", f"cli{n}")
        expect((repaired > 100) == (n == 1), f"{repaired} values repaired in game {options}")
        out, err = run_cli(program, tmp, "--quiet", f"old{n}", os.path.join(tmp, f"quiet{n}"))
        expect(out == "" and err == "", f"--quiet printed:\n{out}{err}")
        check_same_day(day)
        dialog = read_all(targets[0])
        for target in targets[1:]:
            expect(read_all(target) == dialog, f"{target}: not the files the dialog wrote")
        expect(snapshot(old) == source_before, "the 1.03 directory changed")


def case_cli_dry_run(program, tmp):
    """--dry-run leaves both directory trees byte for byte as they were, with
    no entry added (not even the 1.03 files a run creates empty), and prints
    the report a real run gives."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "32", "--damage", "20")
    for name in ("ALIENS.DAT", "TRAVELS.DAT"):
        os.remove(os.path.join(old, name))
    prefill_target(new)
    prefill_config(new)
    os.mkdir(os.path.join(new, "sub"))
    before = snapshot(tmp)
    day = time.localtime()[:3]
    report, err = run_cli(program, tmp, "--dry-run", "old", "new")
    expect(snapshot(tmp) == before, "the dry run changed or added a file")
    repaired = check_summary(err, "old", "new", dry_run=True)
    lines = report.split("\n")
    expect(lines[0] == REPORT_HEADER and lines[-1] == "", f"report:\n{report[:300]}")
    expect(len(lines) - 2 == repaired > 0, f"{len(lines) - 2} report lines, {repaired} repaired")

    # The report into a file, the only entry the run adds.
    out, _ = run_cli(program, tmp, "-q", "-n", "--report=repairs.tsv", "old", "new")
    expect(out == "", f"standard output: {out[:300]}")
    expect(text_file(os.path.join(tmp, "repairs.tsv")) == report, "the report file differs")
    os.remove(os.path.join(tmp, "repairs.tsv"))
    expect(snapshot(tmp) == before, "the dry run into a report file changed the directories")

    # The real run: the same report, and the 1.03 files now created empty.
    run_cli(program, tmp, "-q", "-r", "real.tsv", "old", "new")
    check_same_day(day)
    expect(text_file(os.path.join(tmp, "real.tsv")) == report, "the real run's report differs")
    for name in ("ALIENS.DAT", "TRAVELS.DAT"):
        expect(os.path.getsize(os.path.join(old, name)) == 0, f"{name} not created empty by the real run")


def escaped(characters):
    """The report's escaping of text characters."""
    named = {ord("\\"): "\\\\", ord("\t"): "\\t", ord("\n"): "\\n", ord("\r"): "\\r"}
    return "".join(named.get(c, chr(c) if 32 <= c < 127 else f"\\x{c:02X}") for c in characters)


def put_record_bytes(path, length, n, offset, data):
    with open(path, "r+b") as f:
        f.seek((n - 1) * length + offset)
        f.write(data)


def case_cli_report(program, tmp):
    """A clean demo game reports only the ship texts that are not of the one
    length the 2.05 ship takes; patched at chosen fields with known bad
    values, it gives exactly their lines too, in the order the phases meet
    them."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "20")
    sldata, ships = os.path.join(old, "SLDATA.DAT"), os.path.join(old, "SHIPFILE.DAT")

    def ship_text_lines():
        """The ship textB lines, computed from the 1.03 bytes, by slot."""
        data, ship = read_bytes(sldata), read_bytes(ships)
        found = {}
        for n in range(3, 153):
            in_use, code = i16(record(data, 126, n), 110), i16(record(data, 126, n), 92)
            block = record(ship, 115, n)[46:77]
            length = block[0]
            if in_use > 0 and 0 <= code <= 3000 and length not in (0, 28):
                text = f"{length}:{escaped(block[1:1 + min(length, 30)])}"
                rule = "length below 28..28 -> blank" if length < 28 else "length above 28..28 -> blank"
                found[n] = f"SLSHIP.DAT\t{n}\tship {n - 1}\ttextB\t{text}\t0:\t{rule}"
        return found

    ship_lines = ship_text_lines()
    expect(len(ship_lines) > 0, "the demo game has no short ship text")
    report, _ = run_cli(program, tmp, "-q", "-n", "old", "new")
    expected = [REPORT_HEADER] + [ship_lines[n] for n in sorted(ship_lines)] + [""]
    expect(report.split("\n") == expected, "the clean game's report:\n" + report[:2000])

    # value9 of the first settings record: above 0..60.
    put_record_bytes(sldata, 126, 1, 108, (99).to_bytes(2, "little", signed=True))
    # The bank balance of slot 18 (player 17), record 17 of GALABANK.DAT: -120.
    put_record_bytes(os.path.join(old, "GALABANK.DAT"), 6, 17, 0, bytes([0x87, 0, 0, 0, 0, 0xF0]))
    # Sector 7's first text: length byte 45 for 41 characters, with a tab, a
    # backslash and a byte above 127 among them.
    characters = b"Bad\tname\\\xe9" + b"." * 31
    put_record_bytes(sldata, 126, 152 + 7, 0, bytes([45]) + characters)
    # Port 5's owner: 200, above 0..151.
    put_record_bytes(sldata, 126, 1152 + 5, 116, (200).to_bytes(2, "little", signed=True))
    expected = ([REPORT_HEADER, "SLCFIG.DAT\t1\tsettings\tvalue9\t99\t60\tabove 0..60"]
                + [ship_lines[n] for n in sorted(ship_lines) if n < 18]
                + ["SLUSER.DAT\t18\tplayer 17\tbankBalance\t-120\t0\tbelow 0..536870912"]
                + [ship_lines[n] for n in sorted(ship_lines) if n >= 18]
                + [f"SLSECT.DAT\t8\tsector 7\ttext1\t45:{escaped(characters)}\t0:\tlength above 1..41 -> blank",
                   "SLPORT.DAT\t6\tport 5\townerNumber\t200\t0\tabove 0..151 -> 0", ""])
    expect("45:Bad\\tname\\\\\\xE9..." in expected[-3], f"escaping in the test: {expected[-3]!r}")
    report, _ = run_cli(program, tmp, "-q", "-n", "old", "new")
    got = report.split("\n")
    missing = [line for line in expected if line not in got]
    expect(got == expected, f"the patched game's report; lines missing: {missing}\n" + report[:3000])
    # The real run, its report into a file: the same lines.
    run_cli(program, tmp, "-q", "--report", os.path.join(tmp, "repairs.tsv"), "old", "new")
    expect(text_file(os.path.join(tmp, "repairs.tsv")) == report, "the real run's report differs")


def case_cli_misuse(program, tmp):
    """A misused command line says what is wrong and how to use it on
    standard error, ends with status 2, and touches nothing."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "33")
    before = snapshot(tmp)
    for args, problem in [(["-x", "old", "new"], "unknown option '-x'"),
                          (["--bogus", "old", "new"], "unknown option '--bogus'"),
                          (["old"], "NEW_DIR missing"),
                          (["old", "new", "extra"], "more than two directories given"),
                          (["-q"], "no directories given"),
                          (["old", "new", "--report"], "option '--report' needs an argument"),
                          (["--dry-run=yes", "old", "new"], "option '--dry-run' takes no argument")]:
        out, err = run_cli(program, tmp, *args, status=2)
        want = f"slconvert: {problem}\n{USAGE}\nTry 'slconvert --help' for more information.\n"
        expect(out == "" and err == want, f"{args}: stdout {out!r}, stderr {err!r}")
        expect(snapshot(tmp) == before, f"{args}: a file was created or changed")


def case_cli_path_errors(program, tmp):
    """A path error ends the program with its code and one line on standard
    error saying what failed; no question is asked, nothing is written. On
    Linux the directories are used as given: of amb/game and amb/Game the
    one typed. The Windows build gives Windows' own words where the file
    layer has none, and finds names without regard to case, so the same
    directory in another spelling is the same directory."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "34")
    os.mkdir(os.path.join(tmp, "empty"))
    # Each row: the arguments, the exit status, and the subject and the
    # reason of the line on standard error (no reason: the system's words,
    # not checked exactly); no subject: a dry run that succeeds.
    if WINE:
        rows = [
            (["missing", "new"], 76, "missing\\SLDATA.DAT", None),
            (["old", "missing"], 76, "missing\\", None),
            (["empty", "new"], 76, "empty\\SLDATA.DAT", NO_GAME),
            (["old", "OLD"], 75, "OLD\\FERRENGI.DAT", A_FILE_OF_THE_OLD_GAME),
            (["-n", "old", "old\\"], 75, "old\\FERRENGI.DAT", A_FILE_OF_THE_OLD_GAME),
            (["o?ld", "new"], 64, "o?ld\\SLDATA.DAT", None),
            # A report named like a game file would empty it: refused first,
            # its path parted at either separator.
            (["--report=old\\SLDATA.DAT", "old", "new"], 75, "old\\SLDATA.DAT", A_FILE_OF_THE_OLD_GAME),
            (["--report=OLD/sldata.dat", "old", "new"], 75, "OLD/sldata.dat", A_FILE_OF_THE_OLD_GAME)]
    else:
        for name in ("amb/game", "amb/Game"):
            os.makedirs(os.path.join(tmp, name))
        build_demo_game(os.path.join(tmp, "amb", "game"), "--seed", "35")
        missing = os.path.join(tmp, "missing")
        rows = [
            ([missing, "new"], 76, f"{missing}/", "No such file or directory"),
            (["empty", "new"], 76, "empty/SLDATA.DAT", NO_GAME),
            (["old", "old"], 75, "old/FERRENGI.DAT", A_FILE_OF_THE_OLD_GAME),
            (["-n", "old", "old/"], 75, "old/FERRENGI.DAT", A_FILE_OF_THE_OLD_GAME),
            (["amb/GAME", "new"], 76, "amb/GAME/", "ambiguous: matches Game and game"),
            # A report named like a game file would empty it: refused first.
            (["--report=old/SLDATA.DAT", "old", "new"], 75, "old/SLDATA.DAT", A_FILE_OF_THE_OLD_GAME),
            (["-n", "amb/game", "new"], 0, None, None)]
    before = snapshot(tmp)
    for args, status, subject, reason in rows:
        out, err = run_cli(program, tmp, *args, status=status)
        expect(FIRST_QUESTION not in out + err, f"{args}: the dialog was shown")
        if subject is None:
            check_summary(err, "amb/game", "new", dry_run=True)
        else:
            lines = err.split("\n")
            expect(len(lines) == 2 and lines[1] == "", f"{args}: standard error {err!r}")
            check_diagnostics(lines[0], subject, status)
            if reason is not None:
                expect(lines[0] == f"slconvert: {subject}: {reason} (error {status})", f"{args}: {lines[0]!r}")
            # A dry run's report holds what was repaired before the failure.
            expect(out == (REPORT_HEADER + "\n" if "-n" in args else ""), f"{args}: standard output {out!r}")
        expect(snapshot(tmp) == before, f"{args}: a file was created or changed")


def project_version():
    """The version CMakeLists.txt gives the project."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")
    with open(source) as f:
        text = f.read()
    at = text.index("project(slconvert VERSION ") + len("project(slconvert VERSION ")
    return text[at:].split()[0]


def case_cli_help_version(program, tmp):
    """--help and -h show the usage on standard output, --version and -V the
    name and the project's version; both end with status 0."""
    for option in ("--help", "-h"):
        out, err = run_cli(program, tmp, option)
        expect(out.startswith(USAGE + "\n") and err == "", f"{option}: {out!r} {err!r}")
        for text in ("-n, --dry-run", "-r, --report=FILE", "-q, --quiet", "-h, --help", "-V, --version"):
            expect(text in out, f"{option}: no {text!r} in\n{out}")
        expect(max(len(line) for line in out.split("\n")) <= 80, f"{option}: a line is longer than 80")
    for option in ("--version", "-V"):
        out, err = run_cli(program, tmp, option)
        expect(out == f"slconvert {project_version()}\n" and err == "", f"{option}: {out!r} {err!r}")
    expect(os.listdir(tmp) == [], "a file was created")


def case_cli_terminal(program, tmp):
    """On a terminal each phase's line is redrawn in place as its records are
    done, then stays; the summary follows. No escape sequence is written."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "36")
    term = Terminal(program, ["old", "new"], tmp)
    if WINE:
        # Wine's console draws what the program writes with escape sequences
        # of its own, the cells that changed only: the sector line is seen
        # on the screen while its records are done.
        def midway():
            counts = [re.fullmatch(r"Moving Sector Records  (\d+)/1000", term.row(r)) for r in (1, 2, 3, 4)]
            return any(c and int(c.group(1)) < 1000 for c in counts)

        term.wait_for("the sector line midway", midway, timeout=240)
    status = term.finish(timeout=240)
    expect(status == 0, f"exit status {status}\n{term.dump()}")
    expect(not term.screen.entered_alternate, "the alternate screen was used")
    if not WINE:
        expect(b"\x1b" not in term.raw, f"escape sequences written: {term.raw[:300]!r}")
        raw = term.raw.decode(errors="replace")
        updates = raw.count("\rMoving Sector Records  ")
        expect(updates >= 1000, f"the sector line was drawn {updates} times")
        expect("\rMoving Sector Records  612/1000\r" in raw, "no update to 612/1000")
    for r, line in enumerate(FINISHED_PHASES, start=1):
        expect(term.row(r) == line, f"row {r}: {term.row(r)!r}, expected {line!r}\n{term.dump()}")
    expect(term.row(7) == "Converted old into new.", f"no summary\n{term.dump()}")
    expect(os.path.getsize(os.path.join(new, "SLUSER.DAT")) == 152 * 1426, "SLUSER.DAT not written")


# ---------------------------------------------------------------------------
# Failures in the middle of a phase.

# tmpfs allocates file data in whole pages.
PAGE = os.sysconf("SC_PAGE_SIZE")


def pages(size):
    return -(-size // PAGE)


def check_same_day(day):
    """Runs compared with each other must see the same date, which decides
    the day stamps they write."""
    if time.localtime()[:3] != day:
        raise Skip("the date changed between the runs compared")


def case_disk_full(program, tmp):
    reason = can_mount_tmpfs(tmp)
    if reason:
        raise Skip(reason)
    old, new = make_game(tmp)
    day = time.localtime()[:3]
    build_demo_game(old, "--seed", "22")
    convert_with_pipes(program, tmp, "old", "ref")
    ref = read_all(os.path.join(tmp, "ref"))
    # Room for the settings record and the player and ship records, and for
    # half of the sector records.
    full_files = [length * last for name, (length, _, last) in WRITTEN.items()
                  if name in ("SLCFIG.DAT", "SLUSER.DAT", "SLSHIP.DAT")]
    size = PAGE * (sum(pages(n) for n in full_files) + pages(128 * 1001) // 2)
    # The files on the tmpfs are copied out before the mount goes away.
    kept = os.path.join(tmp, "kept")
    os.mkdir(kept)
    script = 'mount -t tmpfs -o size="$3" tmpfs "$1" || exit 99; "$2"; s=$?; cp -a "$1"/. "$4"; exit $s'
    term = Terminal("unshare", ["-m", "sh", "-c", script, "sh", new, program, str(size), kept], tmp)
    answer_first(term, "old", "OLD")
    answer_second(term, new, new.upper())
    status = term.finish(timeout=240)
    expect(status == 61, f"exit status {status}")
    check_error_after_end(term, 61, in_directory(new, "SLSECT.DAT"))
    check_same_day(day)
    got = read_all(kept)
    for name in ("SLCFIG.DAT", "SLUSER.DAT", "SLSHIP.DAT"):
        expect(got.get(name) == ref[name], f"{name} differs from a run with room to spare")
    sect = got.get("SLSECT.DAT", b"")
    expect(128 * 2 <= len(sect) < len(ref["SLSECT.DAT"]), f"SLSECT.DAT holds {len(sect)} bytes")
    expect(sect == ref["SLSECT.DAT"][: len(sect)], "the sector records written differ")
    for name in ("SLPORT.DAT", "SLPLAN.DAT", "FERRENGI.DAT"):
        expect(got.get(name) == b"", f"{name} was written or not created")

    # The same with pipes: the error line ends the output, standard error
    # says what failed.
    shutil.rmtree(kept)
    os.mkdir(kept)
    status, out, err = run_piped(["unshare", "-m", "sh", "-c", script, "sh", new, program, str(size), kept], tmp,
                                 f"old\ny\n{new}\ny\n".encode(), timeout=240)
    expect(status == 61, f"piped: exit status {status}\n{out}\n{err!r}")
    expect(out.endswith("\nError #  61  Noted\n"), f"piped: no error line at the end:\n{out}")
    errors = err.split("\n")
    expect(len(errors) == 2 and errors[1] == "", f"piped: standard error {err!r}")
    check_diagnostics(errors[0], in_directory(new, "SLSECT.DAT"), 61)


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


def read_only_mount(tmp, sect):
    """Under Wine, which runs as the owner of its prefix (root here), the
    command prefix that makes the file read-only for the program: a
    read-only mount of it in a mount namespace of the program's own."""
    reason = can_mount_tmpfs(tmp)
    if reason:
        raise Skip(reason)
    script = 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"'
    return ["unshare", "-m", "sh", "-c", script, "sh", sect]


def case_read_only_file(program, tmp):
    prefix, ids = ([], None) if WINE else unprivileged_user()
    old, new = make_game(tmp)
    day = time.localtime()[:3]
    build_demo_game(old, "--seed", "23")
    convert_with_pipes(program, tmp, "old", "ref")
    ref = read_all(os.path.join(tmp, "ref"))
    sect = os.path.join(new, "SLSECT.DAT")
    old_sect = pattern(128, 3, 9)
    with open(sect, "wb") as f:
        f.write(old_sect)
    # Both directories and every file in them belong to the user running
    # the program; only SLSECT.DAT is read-only.
    os.chmod(tmp, 0o755)
    if ids:
        for path in [old, new] + [os.path.join(d, n) for d in (old, new) for n in os.listdir(d)]:
            os.chown(path, *ids)
    os.chmod(sect, 0o444)
    if WINE:
        prefix = read_only_mount(tmp, sect)
    probe = subprocess.run(prefix + ["sh", "-c", 'exec 3>>"$1"', "sh", sect], capture_output=True)
    if probe.returncode == 0:
        raise Skip("the user running the program can write a read-only file here")
    source_before = snapshot(old)
    command = prefix + [program]
    term = Terminal(command[0], command[1:], tmp)
    answer_first(term, "old", "OLD")
    answer_second(term, "new", "NEW")
    # The first sector record cannot be written: the dialog starts again,
    # saying so on its first screen only.
    sect_subject = in_directory("new", "SLSECT.DAT")
    check_first_screen(term, failure=sect_subject)
    expect(b"slconvert:" not in term.raw, "a diagnostics line on the terminal")
    check_same_day(day)
    got = read_all(new)
    for name in ("SLCFIG.DAT", "SLUSER.DAT", "SLSHIP.DAT"):
        expect(got.get(name) == ref[name], f"{name} differs from a run that could write every file")
    expect(got.get("SLSECT.DAT") == old_sect, "the read-only SLSECT.DAT changed")
    for name in ("SLPORT.DAT", "SLPLAN.DAT", "FERRENGI.DAT"):
        expect(got.get(name) == b"", f"{name} was written or not created")
    answer_first(term, "old", "OLD", failure=sect_subject)
    quit_at_second_screen(term)
    status = term.finish()
    expect(status == 0, f"exit status {status}")
    expect(read_all(new) == got, "quitting changed the 2.05 files")
    expect(snapshot(old) == source_before, "the 1.03 directory changed")
    expect(b"slconvert:" not in term.raw, "a diagnostics line on the terminal")

    # Scripted, the output and standard error both say why the dialog
    # started again; quitting then ends normally.
    status, out, errors = run_piped(command, tmp, b"old\ny\nnew\ny\nold\ny\nq\n", timeout=120)
    expect(status == 0, f"piped: exit status {status}\n{out}\n{errors!r}")
    lines = out.split("\n")
    failures = [line for line in lines if line.startswith("Cannot use")]
    expect(len(failures) == 1, f"piped: the failure is not shown once:\n{out}")
    check_failure_line(failures[0], sect_subject, "the restarted dialog's first line")
    expect(lines[lines.index(failures[0]) + 1] == FIRST_QUESTION, f"piped: no first screen below it:\n{out}")
    expect(errors == "slconvert: c" + failures[0][1:] + " (error 75)\n", f"piped: standard error {errors!r}")
    check_same_day(day)
    expect(read_all(new) == got, "the piped run wrote other 2.05 files")


# ---------------------------------------------------------------------------
# Typed and piped input as it comes.


def case_latin1_directory(program, tmp):
    """A directory named with the Latin-1 byte E9, typed in a terminal whose
    locale is not UTF-8: the byte reaches the file layer as typed and the
    game in it is converted; the screen shows the character."""
    name = os.fsdecode(b"caf\xe9")
    old = os.path.join(tmp, name)
    new = os.path.join(tmp, "new")
    os.mkdir(new)
    build_demo_game(old, "--seed", "28")
    source_before = snapshot(old)
    term = Terminal(program, [], tmp)
    check_first_screen(term)
    term.send(b"caf\xe9\r")
    term.wait_row(10, "CAF\u00e9 is the correct path? Y/N")
    expect(term.row(7) == "? caf\u00e9", f"echo of the typed byte\n{term.dump()}")
    term.send("y")
    answer_second(term, "new", "NEW")
    term.wait_for("the completion screen", lambda: term.row(22) == COMPLETION, timeout=240)
    term.send(" ")
    check_brand_screen(term)
    term.send(" ")
    status = term.finish()
    expect(status == 0, f"exit status {status}")
    expect(sorted(os.listdir(tmp)) == sorted([name, "new"]), f"the directory holds {os.listdir(tmp)!r}")
    expect(snapshot(old) == source_before, "the 1.03 directory changed")
    written = read_all(new)
    expect(sorted(written) == NEW_GAME_FILES, f"2.05 files: {sorted(written)}")
    expect(len(written["SLUSER.DAT"]) == 152 * 1426, "SLUSER.DAT not converted")


# A piped line far longer than any answer, and the most memory the program
# may take for it (its peak resident size; a whole line held costs hundreds
# of megabytes).
LONG_LINE = 100_000_000
MEMORY_BOUND_KIB = 64 * 1024


def case_long_piped_line(program, tmp):
    """A 100 MB first answer on a pipe is cut at the 255 characters a line
    may hold, the rest read and dropped, in bounded memory; the next lines
    are the next answers."""
    make_game(tmp)
    feed = 'head -c "$1" /dev/zero | tr "\\0" x; printf "\\ny\\nq\\n"'
    out_path = os.path.join(tmp, "out")
    with open(out_path, "wb") as out, open(os.path.join(tmp, "err"), "wb") as err:
        feeder = subprocess.Popen(["sh", "-c", feed, "sh", str(LONG_LINE)], stdout=subprocess.PIPE)
        child = subprocess.Popen([program], stdin=feeder.stdout, stdout=out, stderr=err, cwd=tmp)
        feeder.stdout.close()
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        feeder.wait()
    output = read_bytes(out_path).decode(errors="replace")
    expect(usage.ru_maxrss < MEMORY_BOUND_KIB,
           f"peak memory {usage.ru_maxrss} KiB for a {LONG_LINE}-byte line, bound {MEMORY_BOUND_KIB} KiB")
    expect(child.returncode == 0, f"exit status {child.returncode}\n{output[-500:]}")
    # The echo and the confirmation, wrapped at 80 columns.
    joined = output.replace("\n", "")
    echo = "? " + "x" * 255 + "X" * 255 + " is the correct path? Y/N"
    expect(echo in joined and "x" * 256 not in joined, f"the answer was not cut at 255 characters:\n{output[:1200]}")
    expect(SECOND_QUESTION in output and output.endswith(" " * 27 + BRAND + "\n"), f"the run:\n{output[-800:]}")
    expect(read_bytes(os.path.join(tmp, "err")) == b"", "standard error was written")


# ---------------------------------------------------------------------------
# Windows alone, under Wine.


def case_sharing_violation(program, tmp):
    """A 2.05 file that another program holds open without sharing writes
    (a second process under the same Wine server): the run ends with
    "Error #  70  Noted" and status 70, and writes nothing."""
    if HOLDER is None:
        raise Failure("no program to hold the file: give --holder=HOLD_FILE.exe")
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "27")
    held = os.path.join(new, "SLUSER.DAT")
    with open(held, "wb") as f:
        f.write(pattern(1426, 2, 8))
    source_before = snapshot(old)
    holder = subprocess.Popen([HOLDER, held], stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=tmp)
    try:
        ready = holder.stdout.readline()
        expect(ready.strip() == b"holding", f"hold_file did not hold {held}: {ready!r}")
        term = Terminal(program, [], tmp)
        answer_first(term, "old", "OLD")
        answer_second(term, "new", "NEW")
        status = term.finish()
    finally:
        holder.stdin.close()
        holder.wait(timeout=60)
    expect(status == 70, f"exit status {status}")
    check_error_after_end(term, 70, in_directory("new", "SLUSER.DAT"))
    expect(read_bytes(held) == pattern(1426, 2, 8), "the held SLUSER.DAT changed")
    for name in os.listdir(new):
        expect(name == "SLUSER.DAT" or os.path.getsize(os.path.join(new, name)) == 0, f"{name} was written")
    expect(snapshot(old) == source_before, "the 1.03 directory changed")


def case_same_as_linux(program, tmp):
    """slconvert.exe converts a (damaged) demo game into 2.05 files that an
    earlier game left, in the dialog, from piped answers and from the command
    line, to the very bytes that the Linux build writes; its dry run reports
    the very values that the Linux build's does."""
    if not LINUX_PROGRAM or not os.access(LINUX_PROGRAM, os.X_OK):
        raise Failure(f"no Linux build at {LINUX_PROGRAM} to compare with: build the release preset first")
    old = os.path.join(tmp, "old")
    build_demo_game(old, "--seed", "28", "--damage", "20")
    day = time.localtime()[:3]
    for new in ("linux", "piped", "dialog", "cli"):
        os.mkdir(os.path.join(tmp, new))
        prefill_target(os.path.join(tmp, new))
    linux_report = subprocess.run([LINUX_PROGRAM, "-q", "-n", "old", "linux"], capture_output=True, cwd=tmp,
                                  timeout=120)
    expect(linux_report.returncode == 0, f"the Linux build's dry run: {linux_report.stderr!r}")
    report, _ = run_cli(program, tmp, "-q", "-n", "old", "cli")
    expect(report == linux_report.stdout.decode(), f"the dry run's report differs from the Linux build's:\n{report}")
    expect(len(report.split("\n")) > 3, f"the damaged game's report holds no repair:\n{report}")
    convert_with_pipes(LINUX_PROGRAM, tmp, "old", "linux", make=False, windows=False)
    convert_with_pipes(program, tmp, "old", "piped", make=False)
    convert_in_terminal(program, tmp, "old", "dialog")
    run_cli(program, tmp, "-q", "old", "cli")
    check_same_day(day)
    linux = read_all(os.path.join(tmp, "linux"))
    expect(sorted(linux) == NEW_GAME_FILES, f"the Linux build wrote {sorted(linux)}")
    for new in ("piped", "dialog", "cli"):
        got = read_all(os.path.join(tmp, new))
        differ = sorted(name for name in set(got) | set(linux) if got.get(name) != linux.get(name))
        expect(not differ, f"{new}: {differ} differ from the Linux build's")


# ---------------------------------------------------------------------------
# The terminal as users have it: Ctrl-Z and fg, a change of size, a long
# copy, small and dumb terminals.


def plain_text(term):
    """What the program wrote, as lines of text (line ends without CR)."""
    return term.raw.decode(errors="replace").replace("\r", "")


def wait_text(term, what, timeout=90):
    term.wait_for(f"{what!r} in the output", lambda: what in plain_text(term), timeout)


def answer_plain(term, typed, shown, question, stray=""):
    """Answers a question in plain lines: the line typed and echoed (a stray
    character after it rubbed out with Backspace, echoed as BS SP BS, before
    Enter), the confirmation with one key and no Enter."""
    term.wait_for(f"the prompt after {question!r}",
                  lambda: question in plain_text(term) and plain_text(term).endswith("\n? "))
    echo = f"? {typed}"
    if stray:
        term.send(typed + stray)
        wait_text(term, echo + stray)
        term.send("\x7f\r")
        echo += stray + "\b \b"
    else:
        term.send(typed + "\r")
    wait_text(term, echo + "\n")
    wait_text(term, shown + " is the correct path? Y/N")
    term.send("y")


def check_no_escapes(term):
    expect(b"\x1b" not in term.raw, f"escape sequences in the output: {term.raw[:300]!r}")
    expect(not term.screen.entered_alternate, "the alternate screen was used")


def check_plain_progress(lines):
    """The six headings in order, each with its dots on the lines after it."""
    at = 0
    for heading, _, dots in PHASES:
        expect(heading in lines[at:], f"heading {heading!r} missing:\n" + "\n".join(lines))
        at = lines.index(heading, at) + 1
        counted = 0
        while at < len(lines) and lines[at] and set(lines[at]) == {"."}:
            counted += len(lines[at])
            at += 1
        expect(counted == dots, f"{counted} dots after {heading!r}, expected {dots}")


def case_small_terminal(program, tmp):
    """60x20: plain lines, said on the first line, with keys read raw."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "26")
    term = Terminal(program, [], tmp, rows=20, columns=60)
    answer_plain(term, "old", "OLD", FIRST_QUESTION)
    answer_plain(term, "new", "NEW", SECOND_QUESTION)
    wait_text(term, COMPLETION + "\n", timeout=240)
    expect_waiting(term)
    term.send(" ")
    wait_text(term, BRAND + "\n")
    expect_waiting(term)
    term.send(" ")
    status = term.finish()
    expect(status == 0, f"exit status {status}")
    check_no_escapes(term)
    lines = plain_text(term).split("\n")
    expect(lines[0] == SMALL_NOTICE, f"first line {lines[0]!r}")
    expect(lines.count(SMALL_NOTICE) == 1, "the notice was repeated")
    for line in [FIRST_QUESTION, "? old", "OLD is the correct path? Y/N", SECOND_QUESTION, "? new",
                 "Wait...", COMPLETION, " " * 27 + BRAND]:
        expect(line in lines, f"line {line!r} missing in:\n" + "\n".join(lines))
    check_plain_progress(lines)
    expect(os.path.getsize(os.path.join(new, "SLUSER.DAT")) == 152 * 1426, "SLUSER.DAT not written")


def case_dumb_terminal(program, tmp):
    """TERM=dumb, empty or not set: plain lines without a notice, keys read
    raw; a typed character rubbed out with Backspace before Enter."""
    make_game(tmp)
    for term_type in ("dumb", "", None):
        term = Terminal(program, [], tmp, term=term_type)
        answer_plain(term, "old", "OLD", FIRST_QUESTION, stray="x")
        wait_text(term, SECOND_QUESTION + "\n")
        term.send("q\r")
        wait_text(term, BRAND + "\n")
        term.send(" ")
        status = term.finish()
        expect(status == 0, f"TERM={term_type!r}: exit status {status}")
        check_no_escapes(term)
        lines = plain_text(term).split("\n")
        expect(lines[0] == FIRST_QUESTION and SMALL_NOTICE not in lines, f"TERM={term_type!r}: {lines[:3]}")
        # The typed line echoed as it is typed, Backspace as a plain BS SP BS.
        expect("? oldx\b \b" in lines, f"TERM={term_type!r}: no echo of the answer and its Backspace")
        expect(b"oldx\b \b" in term.raw, f"TERM={term_type!r}: Backspace not echoed as BS SP BS")


def case_terminal_80x24(program, tmp):
    """80x24 keeps the full screen; row 25 is never written."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "24")
    term = convert_in_terminal(program, tmp, "old", "new", rows=24)
    expect(b"\x1b[1;24r" in term.raw and b"\x1b[1;25r" not in term.raw, "the scroll region is not rows 1 to 24")
    expect(b"\x1b[25;" not in term.raw, "the cursor was placed on row 25")


# A 1.03 "ALIENS.DAT" whose copy takes seconds: a sparse file of 1 GiB.
LARGE_COPY = 1 << 30


def case_large_copy(program, tmp):
    """The progress screen is there while a long copy runs; Ctrl-Z and fg in
    the middle of it lose none of it; a key typed meanwhile does not pass the
    completion screen."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "25")
    aliens = os.path.join(old, "ALIENS.DAT")
    os.truncate(aliens, LARGE_COPY)
    copied = os.path.join(new, "ALIENS.DAT")
    term = shell_terminal(tmp)
    term.send(f"'{program}'\r")
    answer_first(term, "old", "OLD")
    answer_second(term, "new", "NEW")
    term.wait_for("Wait... before the copies end", lambda: term.row(23) == "Wait...", timeout=240)
    size = os.path.getsize(copied) if os.path.exists(copied) else 0
    expect(size < LARGE_COPY, f"the copy had ended before the screen showed it\n{term.dump()}")
    expect(term.row(22) != COMPLETION, "the completion screen came with Wait...")
    check_progress(term)
    term.send("\x1a")
    term.wait_for("the shell's screen", lambda: not term.screen.alternate and "Stopped" in term.dump())
    term.send("fg\r")
    term.send(" ")  # typed while the copy goes on
    term.wait_for("the completion screen", lambda: term.screen.alternate and term.row(22) == COMPLETION,
                  timeout=240)
    check_progress(term)
    expect(term.row(23) == "Wait...", f"no Wait... below the completion line\n{term.dump()}")
    expect_waiting(term)
    term.send(" ")
    check_brand_screen(term)
    term.send(" ")
    term.wait_for("the shell after the end", lambda: not term.screen.alternate)
    term.send("echo $? > status; exit\r")
    expect(term.finish() == 0, "the shell failed")
    expect(read(os.path.join(tmp, "status")) == "0", "the program's exit status")
    expect(filecmp.cmp(aliens, copied, shallow=False), "ALIENS.DAT is not a copy of the 1.03 file")


def case_resize(program, tmp):
    """Mid-dialog the terminal shrinks to 60x20 (plain lines, said so) and
    grows back to 80x25 (the screen as it stood); the question still waits."""
    make_game(tmp)
    term = Terminal(program, [], tmp)
    check_first_screen(term)
    term.send("old\r")
    term.wait_row(10, "OLD is the correct path? Y/N")
    shown = term.state()
    term.resize(20, 60)
    plain = "\n".join([SMALL_NOTICE, FIRST_QUESTION, "or hit enter to use current directory",
                       "Example: C:\\STARLANE", "", "? old", "", "", "OLD is the correct path? Y/N"])

    def after_leaving():
        left = term.raw.rpartition(b"\x1b[?1049l")
        return left[1] and left[2].decode(errors="replace").replace("\r", "")

    term.wait_for("plain lines after the terminal shrank", lambda: after_leaving() == plain)
    expect(not term.screen.alternate, "the alternate screen was not left for plain lines")
    term.resize(25, 80)
    term.wait_for("the screen as it stood", lambda: term.screen.alternate and term.state() == shown)
    term.send("y")
    quit_at_second_screen(term)
    status = term.finish()
    expect(status == 0, f"exit status {status}")


def shell_terminal(tmp):
    """An interactive bash with job control in the terminal."""
    if shutil.which("bash") is None:
        raise Skip("bash is not installed; it stops and continues the program")
    term = Terminal("bash", ["--norc", "--noprofile", "-i"], tmp)
    term.send("PS1='$ '\r")
    return term


def stty_files_equal(tmp, names):
    settings = [read(os.path.join(tmp, name)) for name in names]
    expect(len(set(settings)) == 1, f"terminal settings differ: {dict(zip(names, settings))}")


def case_suspend(program, tmp):
    """Ctrl-Z gives the shell its terminal back as before the run; fg draws
    the screen as it stood, and one key confirms as before."""
    make_game(tmp)
    term = shell_terminal(tmp)
    term.send(f"stty -g > before; '{program}'\r")
    check_first_screen(term)
    term.send("old\r")
    term.wait_row(10, "OLD is the correct path? Y/N")
    shown = term.state()
    term.send("\x1a")
    term.wait_for("the shell's screen", lambda: not term.screen.alternate and "Stopped" in term.dump())
    expect(FIRST_QUESTION not in term.dump(), f"the program's screen stayed\n{term.dump()}")
    term.send("stty -g > during; fg\r")
    term.wait_for("the screen as it stood", lambda: term.screen.alternate and term.state() == shown)
    term.send("y")
    check_second_screen(term)
    quit_at_second_screen(term)
    term.wait_for("the shell after the end", lambda: not term.screen.alternate)
    term.send("echo $? > status; stty -g > after; exit\r")
    expect(term.finish() == 0, "the shell failed")
    expect(read(os.path.join(tmp, "status")) == "0", "the program's exit status")
    stty_files_equal(tmp, ["before", "during", "after"])
    screen = term.dump()
    expect("Stopped" in screen and BRAND not in screen, f"the user's screen is not back\n{screen}")


def case_tmux(program, tmp):
    """The same in tmux, a real terminal with an alternate screen and
    SIGWINCH: Ctrl-Z and fg, a resize to 60x20 and back, the shell's screen
    back after the end."""
    if shutil.which("tmux") is None:
        raise Skip("tmux is not installed")
    make_game(tmp)
    socket = os.path.join(tmp, "tmux.socket")

    def tmux(*args):
        run = subprocess.run(["tmux", "-S", socket, "-f", "/dev/null", *args], capture_output=True,
                             text=True, timeout=30)
        expect(run.returncode == 0, f"tmux {' '.join(args)}: {run.stderr}")
        return run.stdout

    def pane(*options):
        return tmux("capture-pane", "-p", "-t", "e2e", *options)

    def wait_pane(what, check, timeout=90):
        deadline = time.monotonic() + timeout
        while not check(pane()):
            if time.monotonic() > deadline:
                raise Failure(f"tmux: waiting for {what}; the pane:\n{pane()}")
            time.sleep(0.1)

    def keys(*what):
        tmux("send-keys", "-t", "e2e", *what)

    tmux("new-session", "-d", "-s", "e2e", "-x", "80", "-y", "25", "-c", tmp,
         "env PS1='$ ' bash --norc --noprofile -i")
    try:
        keys("-l", f"stty -g > before; '{program}'")
        keys("Enter")
        wait_pane("the first screen", lambda p: FIRST_QUESTION in p)
        keys("-l", "old")
        keys("Enter")
        wait_pane("the first question", lambda p: "OLD is the correct path? Y/N" in p)
        time.sleep(0.2)
        shown = pane("-e")
        keys("C-z")
        wait_pane("the shell's screen", lambda p: "Stopped" in p and FIRST_QUESTION not in p)
        keys("-l", "stty -g > during; fg")
        keys("Enter")
        wait_pane("the screen as it stood", lambda p: pane("-e") == shown)
        tmux("resize-window", "-t", "e2e", "-x", "60", "-y", "20")
        wait_pane("plain lines", lambda p: SMALL_NOTICE in p and "OLD is the correct path? Y/N" in p)
        tmux("resize-window", "-t", "e2e", "-x", "80", "-y", "25")
        wait_pane("the screen as it stood", lambda p: pane("-e") == shown)
        keys("y")
        wait_pane("the second screen", lambda p: SECOND_QUESTION in p)
        keys("-l", "q")
        keys("Enter")
        wait_pane("the brand screen", lambda p: BRAND in p)
        keys("Space")
        wait_pane("the shell's screen", lambda p: BRAND not in p and "Stopped" in p)
        keys("-l", "echo $? > status; stty -g > after")
        keys("Enter")
        wait_pane("the settings", lambda p: os.path.exists(os.path.join(tmp, "after")))
        time.sleep(0.2)
    finally:
        subprocess.run(["tmux", "-S", socket, "kill-server"], capture_output=True, timeout=30)
    expect(read(os.path.join(tmp, "status")) == "0", "the program's exit status")
    stty_files_equal(tmp, ["before", "during", "after"])


CASES = {
    "quit": case_quit,
    "missing_source": case_missing_source,
    "missing_target": case_missing_target,
    "no_game": case_no_game,
    "directory_full": case_directory_full,
    "interrupt": case_interrupt,
    "terminate": case_terminate,
    "hidden_message": case_hidden_message,
    "scripted": case_scripted,
    "case_collisions": case_case_collisions,
    "linked_files": case_linked_files,
    "concurrent": case_concurrent,
    "scripted_end_of_input": case_scripted_end_of_input,
    "demo_game": case_demo_game,
    "damaged_game": case_damaged_game,
    "disk_full": case_disk_full,
    "read_only_file": case_read_only_file,
    "latin1_directory": case_latin1_directory,
    "long_piped_line": case_long_piped_line,
    "small_terminal": case_small_terminal,
    "dumb_terminal": case_dumb_terminal,
    "terminal_80x24": case_terminal_80x24,
    "large_copy": case_large_copy,
    "resize": case_resize,
    "suspend": case_suspend,
    "tmux": case_tmux,
    "cli_same_as_dialog": case_cli_same_as_dialog,
    "cli_dry_run": case_cli_dry_run,
    "cli_report": case_cli_report,
    "cli_misuse": case_cli_misuse,
    "cli_path_errors": case_cli_path_errors,
    "cli_help_version": case_cli_help_version,
    "cli_terminal": case_cli_terminal,
}

# The cases of the Windows build under Wine: what Wine can show of the
# console and the files, and the two of Windows alone.
WINE_CASES = {name: CASES[name] for name in
              ("interrupt", "scripted", "scripted_end_of_input", "demo_game", "damaged_game", "disk_full",
               "read_only_file")}
for name in ("cli_same_as_dialog", "cli_dry_run", "cli_report", "cli_misuse", "cli_path_errors",
             "cli_help_version", "cli_terminal"):
    WINE_CASES[name] = CASES[name]
WINE_CASES["sharing_violation"] = case_sharing_violation
WINE_CASES["same_as_linux"] = case_same_as_linux


def wine_launcher(directory, name, program):
    """A command in directory that runs the Windows program under Wine (the
    warmed server, or one of its own in another mount namespace)."""
    wrapper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "wine_server.sh")
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\nexec {shlex.quote(os.path.abspath(wrapper))} run wine '
                f'{shlex.quote(os.path.abspath(program))} "$@"\n')
    os.chmod(path, 0o755)
    return path


def main():
    global DEMO_BUILDER, WINE, HOLDER, LINUX_PROGRAM
    args = sys.argv[1:]
    WINE = "--wine" in args
    options = {a.split("=", 1)[0]: a.split("=", 1)[1] for a in args if a.startswith("--") and "=" in a}
    args = [a for a in args if not a.startswith("--") or a == "--list"]
    cases = WINE_CASES if WINE else CASES
    if args == ["--list"]:
        print("\n".join(cases))
        return 0
    known = {"--holder", "--linux"} if WINE else set()
    if len(args) != 3 or args[2] not in cases or not set(options) <= known:
        print(f"usage: {sys.argv[0]} [--wine [--holder=HOLD_FILE] [--linux=PROGRAM]] PROGRAM DEMO_BUILDER "
              f"{'|'.join(cases)}")
        return 2
    if MISSING:
        print(f"FAILED: {MISSING}")
        return 1
    program = os.path.abspath(args[0])
    DEMO_BUILDER = os.path.abspath(args[1])
    tmp = tempfile.mkdtemp(prefix="slconvert-e2e-")
    launchers = tempfile.mkdtemp(prefix="slconvert-e2e-wine-") if WINE else None
    try:
        if WINE:
            program = wine_launcher(launchers, "slconvert", program)
            DEMO_BUILDER = wine_launcher(launchers, "make_demo_game", DEMO_BUILDER)
            if "--holder" in options:
                HOLDER = wine_launcher(launchers, "hold_file", options["--holder"])
            LINUX_PROGRAM = options.get("--linux")
        cases[args[2]](program, tmp)
    except Skip as reason:
        print(f"SKIPPED: {reason}")
        return SKIP
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
        if launchers:
            shutil.rmtree(launchers, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
