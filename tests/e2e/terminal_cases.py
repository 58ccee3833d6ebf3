"""The terminal as users have it: small and dumb terminals with plain
lines, 80x24, a long copy, a change of size, Ctrl-Z and fg in a shell with
job control, and the same in tmux."""

import filecmp
import os
import re
import shutil
import subprocess
import time

from harness import (
    BRAND, COMPLETION, FIRST_QUESTION, GAME, PHASES, SECOND_QUESTION, SHELL_LINE, SMALL_NOTICE, Failure, Skip,
    Terminal, answer_first, answer_second, build_demo_game, case, check_brand_screen, check_cleared_at_end,
    check_first_screen, check_progress, check_second_screen, convert_in_terminal, expect, expect_waiting, make_game,
    quit_at_second_screen, read, settled, under_wine)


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


@case("linux")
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
    expect(os.path.getsize(os.path.join(new, "SLUSER.DAT")) == GAME.written["SLUSER.DAT"].size,
           "SLUSER.DAT not written")


@case("linux")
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


@case("linux")
def case_terminal_80x24(program, tmp):
    """80x24 keeps the full screen; row 25 is never written."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "24")
    term = convert_in_terminal(program, tmp, "old", "new", rows=24)
    expect(b"\x1b[1;24r" in term.raw and b"\x1b[1;25r" not in term.raw, "the scroll region is not rows 1 to 24")
    expect(b"\x1b[25;" not in term.raw, "the cursor was placed on row 25")


# A 1.03 "ALIENS.DAT" whose copy takes seconds: a sparse file of 1 GiB.
LARGE_COPY = 1 << 30


@case("linux")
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


@case("linux")
def case_resize(program, tmp):
    """Mid-dialog the terminal shrinks to 60x20 (plain lines, said so, on the
    program's alternate screen) and grows back to 80x25 (the screen as it
    stood); the question still waits, and at the end the user's own screen
    is back as it was, as after a run that kept its size."""
    make_game(tmp)
    term = Terminal("/bin/sh", ["-c", 'echo "$1"; exec "$0"', program, SHELL_LINE], tmp)
    check_first_screen(term)
    term.send("old\r")
    term.wait_row(10, "OLD is the correct path? Y/N")
    shown = term.state()
    term.resize(20, 60)
    plain = "\n".join([SMALL_NOTICE, FIRST_QUESTION, "or hit enter to use current directory",
                       "Example: C:\\STARLANE", "", "? old", "", "", "OLD is the correct path? Y/N"])
    cleared = b"\x1b[r\x1b[0m\x1b[2J\x1b[H"

    def after_clearing():
        left = term.raw.rpartition(cleared)
        return left[1] and left[2].decode(errors="replace").replace("\r", "")

    term.wait_for("plain lines after the terminal shrank", lambda: after_clearing() == plain)
    expect(term.screen.alternate and term.raw.count(b"\x1b[?1049l") == 0,
           "the alternate screen was left for plain lines")
    expect(term.row(1) == SMALL_NOTICE, f"the plain lines do not start at the top\n{term.dump()}")
    term.resize(25, 80)
    term.wait_for("the screen as it stood", lambda: term.screen.alternate and term.state() == shown)
    term.send("y")
    quit_at_second_screen(term)
    status = term.finish()
    expect(status == 0, f"exit status {status}")
    expect(term.raw.count(b"\x1b[?1049h") == 1 and term.raw.count(b"\x1b[?1049l") == 1,
           "the alternate screen was not taken and given back once")
    check_cleared_at_end(term, SHELL_LINE)


# SGR parameters that set a colour: foreground and background, the 8
# colours, their bright forms, and 256-colour or direct colours.
SGR = re.compile(rb"\x1b\[([0-9;]*)m")
COLOUR_PARAMETERS = {*range(30, 39), *range(40, 49), *range(90, 98), *range(100, 108)}


def colour_parameters(raw):
    """The SGR parameters in raw that set a colour."""
    found = []
    for match in SGR.finditer(raw):
        found += [int(p) for p in match.group(1).split(b";") if p and int(p) in COLOUR_PARAMETERS]
    return found


def quiet(term, seconds=0.3):
    """Reads what the program writes until it writes nothing for a while: the
    screen as the program leaves it while it waits for a key."""
    while True:
        before = len(term.raw)
        term._pump(seconds)
        if len(term.raw) == before:
            return


@case("linux", "wine")
def case_no_colour(program, tmp):
    """With NO_COLOR set (and not empty) the dialog sets no colour at all: no
    SGR colour parameter reaches the terminal, every cell keeps the
    terminal's own colours, and each screen shows the same text in the same
    places with the cursor where it stands in colour. Empty, NO_COLOR changes
    nothing: the same bytes as without it."""
    make_game(tmp)
    steps = [("the first screen", None, lambda t: t.row(7) == "?"),
             ("the first confirmation", "old\r", lambda t: t.row(10) == "OLD is the correct path? Y/N"),
             ("the second screen", "y", lambda t: t.row(8) == "?"),
             ("the brand screen", "q\r", lambda t: t.row(12).strip() == BRAND)]

    def run(environment):
        """The text and the cursor of each screen, and the terminal."""
        term = Terminal(program, [], tmp, environment=environment)
        shown = []
        for what, keys, ready in steps:
            if keys:
                term.send(keys)
            term.wait_for(what, lambda: ready(term))
            quiet(term)
            cells = [term.screen.buffer[y][x] for y in range(term.screen.lines) for x in range(term.screen.columns)]
            coloured = {(c.fg, c.bg) for c in cells if (c.fg, c.bg) != ("default", "default")}
            shown.append((list(term.screen.display), (term.screen.cursor.y, term.screen.cursor.x), coloured))
        term.send(" ")
        expect(term.finish() == 0, f"{environment}: the exit status")
        return term, shown

    coloured, in_colour = run({})
    expect(len(colour_parameters(coloured.raw)) > 0, "no colour set in the coloured run")
    plain, shown = run({"NO_COLOR": "1"})
    found = colour_parameters(plain.raw)
    expect(not found, f"colour parameters {found} with NO_COLOR set")
    for (what, _, _), (text, cursor, _), (plain_text, plain_cursor, cells) in zip(steps, in_colour, shown):
        expect((plain_text, plain_cursor) == (text, cursor),
               f"{what}: not the same text and cursor as in colour\n{plain.dump()}")
        expect(not cells, f"{what}: cells in colours {cells}")
    if not under_wine():
        empty, _ = run({"NO_COLOR": ""})
        expect(empty.raw == coloured.raw, "an empty NO_COLOR changed what the dialog writes")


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


@case("linux")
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


@case("linux")
def case_tmux(program, tmp):
    """The same in tmux, a real terminal with an alternate screen and
    SIGWINCH: Ctrl-Z and fg, a resize to 60x20 and back, the shell's screen
    back after the end as it was behind the program."""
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
        # A short name, so that no line of the shell's screen is longer than
        # the 60 columns it shrinks to, which tmux would wrap anew.
        os.symlink(program, os.path.join(tmp, "slconvert"))
        keys("-l", "stty -g > before; ./slconvert")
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
        # The shell's screen behind the program's alternate screen.
        behind = pane("-a")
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
        # As it was behind the program, whatever sizes the terminal had
        # meanwhile; the shell's prompt follows.
        wait_pane("the shell's prompt", lambda p: p.rstrip("\n").split("\n")[-1] == "$")
        lines, before = pane().rstrip("\n").split("\n"), behind.rstrip("\n").split("\n")
        expect(lines[:len(before)] == before and lines[len(before):] == ["$"],
               f"the shell's screen is not as it was:\n{lines!r}\nbehind the program it was:\n{before!r}")
        keys("-l", "echo $? > status; stty -g > after")
        keys("Enter")
        wait_pane("the settings", lambda p: os.path.exists(os.path.join(tmp, "after")))
        time.sleep(0.2)
    finally:
        subprocess.run(["tmux", "-S", socket, "kill-server"], capture_output=True, timeout=30)
    expect(read(os.path.join(tmp, "status")) == "0", "the program's exit status")
    stty_files_equal(tmp, ["before", "during", "after"])
