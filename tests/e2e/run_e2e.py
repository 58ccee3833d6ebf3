#!/usr/bin/python3
"""End-to-end runs of slconvert in a real pseudo-terminal, read back through a
terminal emulator (pyte), with the files on disk checked afterwards.

Usage: run_e2e.py PROGRAM CASE

Exit status: 0 passed, 1 failed, 77 skipped (a fault this machine cannot set
up, such as a tmpfs mount without root).
"""

import hashlib
import os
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
    print(
        "FAILED: the terminal tests need python3-pexpect and python3-pyte for "
        f"{sys.executable} ({error}); install them with apt-get install python3-pexpect python3-pyte"
    )
    sys.exit(1)

SKIP = 77

# The 16 text-mode colours as pyte reports a cell: SGR 90-97 come out as the
# colour's name with bold set.
_NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]
GREEN, LIGHT_GREY, LIGHT_GREEN, YELLOW, WHITE = 2, 7, 10, 14, 15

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


class Terminal:
    """The program in an 80x25 pseudo-terminal, its output fed to pyte."""

    def __init__(self, command, args, cwd):
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.ended = False
        self.child = pexpect.spawn(command, args, cwd=cwd, dimensions=(25, 80), timeout=30)

    def _pump(self, timeout):
        try:
            data = self.child.read_nonblocking(65536, timeout)
        except pexpect.TIMEOUT:
            return
        except pexpect.EOF:
            self.ended = True
            return
        self.stream.feed(data)

    def dump(self):
        rows = [f"{n + 1:2}|{line.rstrip()}" for n, line in enumerate(self.screen.display)]
        return "\n".join(rows)

    def wait_for(self, what, check, timeout=20):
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

    def finish(self, timeout=30):
        """Waits for the program to end; returns its exit status."""
        deadline = time.monotonic() + timeout
        while not self.ended:
            if time.monotonic() > deadline:
                raise Failure(f"the program did not end; the screen:\n{self.dump()}")
            self._pump(0.1)
        self.child.close()
        if self.child.signalstatus is not None:
            raise Failure(f"the program was killed by signal {self.child.signalstatus}")
        return self.child.exitstatus


def expect(condition, message):
    if not condition:
        raise Failure(message)


def expect_colour(term, r, c, n):
    got = term.colour_at(r, c)
    expect(got == colour(n), f"row {r} column {c}: colour {got}, expected {colour(n)}\n{term.dump()}")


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


def check_first_screen(term):
    term.wait_for("the first screen", lambda: term.row(3) == FIRST_QUESTION and term.row(7) == "?")
    expect(term.row(4) == "or hit enter to use current directory", term.dump())
    expect(term.row(5) == "Example: C:\\STARLANE", term.dump())
    for r in (1, 2, 6, 8, 9, 10):
        expect(term.row(r) == "", f"row {r} not empty\n{term.dump()}")
    expect_colour(term, 3, 1, GREEN)
    expect_colour(term, 5, 1, GREEN)
    expect_colour(term, 5, 10, YELLOW)
    expect(term.screen.cursor.y == 6 and term.screen.cursor.x == 2, "cursor not behind the prompt")


def check_second_screen(term):
    term.wait_for("the second screen", lambda: term.row(3) == SECOND_QUESTION and term.row(8) == "?")
    expect(term.row(4) == "<Q> to Quit,", term.dump())
    expect(term.row(5) == "or hit enter to use current directory", term.dump())
    expect(term.row(6) == "Example: C:\\SLNEXT", term.dump())
    expect_colour(term, 4, 1, GREEN)
    expect_colour(term, 4, 2, YELLOW)
    expect_colour(term, 4, 3, GREEN)
    expect_colour(term, 6, 10, YELLOW)


def answer_first(term, typed, shown):
    check_first_screen(term)
    term.send(typed + "\r")
    term.wait_row(10, shown + " is the correct path? Y/N" if shown else " Use current directory? Y/N")
    expect(term.row(7) == ("? " + typed).rstrip(), f"echo of {typed!r}\n{term.dump()}")
    if typed:
        expect_colour(term, 7, 3, GREEN)
    expect_colour(term, 10, 2, LIGHT_GREEN)
    term.send("y")


def answer_second(term, typed, shown):
    check_second_screen(term)
    term.send(typed + "\r")
    term.wait_row(11, shown + " is the correct path? Y/N" if shown else " Use current directory? Y/N")
    expect_colour(term, 11, 2, LIGHT_GREEN)
    term.send("y")


def quit_at_second_screen(term):
    check_second_screen(term)
    term.send("q\r")
    check_brand_screen(term)
    term.send(" ")


def check_brand_screen(term):
    term.wait_for("the brand screen", lambda: term.text_at(12, 28, len(BRAND)) == BRAND)
    expect(term.row(12) == " " * 27 + BRAND, term.dump())
    for r in range(1, 26):
        expect(r == 12 or term.row(r) == "", f"row {r} not empty\n{term.dump()}")
    expect_colour(term, 12, 28, YELLOW)


def check_cleared_at_end(term):
    for r in range(1, 26):
        expect(term.row(r) == "", f"row {r} not empty at the end\n{term.dump()}")
    expect(not term.screen.cursor.hidden, "the cursor is hidden at the end")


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
    term = Terminal(program, [], tmp)
    answer_first(term, "old", "OLD")
    quit_at_second_screen(term)
    status = term.finish()
    expect(status == 0, f"exit status {status}")
    check_cleared_at_end(term)
    expect(snapshot(tmp) == before, "quitting changed the directories")


def case_missing_source(program, tmp):
    old, new = make_game(tmp)
    term = Terminal(program, [], tmp)
    answer_first(term, "nothere", "NOTHERE")
    answer_second(term, "new", "NEW")
    check_first_screen(term)  # asked again from the start
    expect(sorted(os.listdir(tmp)) == ["new", "old"], f"created: {os.listdir(tmp)}")
    expect(os.listdir(new) == [] and os.listdir(old) == [], "a file was created")
    answer_first(term, "", "")
    quit_at_second_screen(term)
    status = term.finish()
    expect(status == 0, f"exit status {status}")


def case_missing_target(program, tmp):
    old, new = make_game(tmp)
    term = Terminal(program, [], tmp)
    answer_first(term, "old", "OLD")
    answer_second(term, "missing", "MISSING")
    check_first_screen(term)
    expect(sorted(os.listdir(old)) == sorted(SOURCE_FILES), f"1.03 directory holds {os.listdir(old)}")
    for name in SOURCE_FILES:
        expect(os.path.getsize(os.path.join(old, name)) == 0, f"{name} is not empty")
    expect(not os.path.exists(os.path.join(tmp, "missing")), "the missing directory was created")
    expect(os.listdir(new) == [], "the 2.05 directory was written")
    # Upper-cased paths still find the directories.
    answer_first(term, old, old.upper())
    answer_second(term, new, new.upper())
    term.wait_for("the completion screen", lambda: term.row(22) == COMPLETION)
    expect_colour(term, 22, 1, YELLOW)
    expect(term.screen.cursor.y == 22 and term.screen.cursor.x == 0, "cursor not below the completion line")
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


def case_directory_full(program, tmp):
    reason = can_mount_tmpfs(tmp)
    if reason:
        raise Skip(reason)
    old, new = make_game(tmp)
    # A tmpfs with room for its root and three files: the fourth 2.05 file
    # cannot be created.
    script = 'mount -t tmpfs -o nr_inodes=4 tmpfs "$1" && exec "$2"'
    term = Terminal("unshare", ["-m", "sh", "-c", script, "sh", new, program], tmp)
    answer_first(term, "old", "OLD")
    answer_second(term, new, new.upper())
    term.wait_row(1, "Error #  67  Noted")
    status = term.finish()
    expect(status == 67, f"exit status {status}")
    for r in range(2, 26):
        expect(term.row(r) == "", f"row {r} not empty\n{term.dump()}")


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


def case_scripted(program, tmp):
    old, new = make_game(tmp)
    run = subprocess.run([program], input=b"old\ny\nnew\nY\n\n\n", capture_output=True, cwd=tmp, timeout=60)
    out = run.stdout.decode(errors="replace")
    expect(run.returncode == 0, f"exit status {run.returncode}\n{out}\n{run.stderr!r}")
    expect(b"\x1b" not in run.stdout, f"escape sequences in the output:\n{run.stdout!r}")
    lines = out.split("\n")
    for line in [FIRST_QUESTION, "? old", "OLD is the correct path? Y/N", SECOND_QUESTION, "? new",
                 COMPLETION, " " * 27 + BRAND]:
        expect(line in lines, f"line {line!r} missing in:\n{out}")
    expect(lines.index(COMPLETION) < lines.index(" " * 27 + BRAND), "brand screen before completion")
    expect(os.path.isfile(os.path.join(new, "SLUSER.DAT")), "SLUSER.DAT not written")
    expect(max(len(line) for line in lines) <= 80, "a line is longer than 80 columns")

    # Input that ends early stops the program with the console failure.
    run = subprocess.run([program], input=b"old\ny\n", capture_output=True, cwd=tmp, timeout=60)
    out = run.stdout.decode(errors="replace")
    expect(run.returncode == 62, f"exit status {run.returncode}\n{out}")
    expect(out.endswith("\nError #  62  Noted\n"), f"no error line at the end:\n{out}")


CASES = {
    "quit": case_quit,
    "missing_source": case_missing_source,
    "missing_target": case_missing_target,
    "directory_full": case_directory_full,
    "interrupt": case_interrupt,
    "terminate": case_terminate,
    "hidden_message": case_hidden_message,
    "scripted": case_scripted,
}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in CASES:
        print(f"usage: {sys.argv[0]} PROGRAM {'|'.join(CASES)}")
        return 2
    program = os.path.abspath(sys.argv[1])
    tmp = tempfile.mkdtemp(prefix="slconvert-e2e-")
    try:
        CASES[sys.argv[2]](program, tmp)
    except Skip as reason:
        print(f"SKIPPED: {reason}")
        return SKIP
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
