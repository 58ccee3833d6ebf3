"""The dialog on an 80x25 terminal: its screens and answers, the directories
it refuses and asks again for, the errors that end it, Ctrl-C and SIGTERM,
and what it leaves on disk."""

import os
import signal
import subprocess

from harness import (
    A_FILE_OF_THE_OLD_GAME, COMPLETION, FIRST_QUESTION, GAME, NO_GAME, SHELL_LINE, SOURCE_SHIP, TARGET_USER, WHITE,
    YELLOW, Skip, Terminal, answer_first, answer_second, build_demo_game, can_mount_tmpfs, case, check_brand_screen,
    check_cleared_at_end, check_error_after_end, check_first_screen, check_progress, check_second_screen,
    console_host_gone, expect, expect_colour, game_names, make_game, put_empty_game, quit_at_second_screen, read,
    read_all, run_piped, snapshot, tree_changes, tree_state)


@case("linux")
def case_quit(program, tmp):
    old, new = make_game(tmp)
    with open(os.path.join(old, "SLDATA.DAT"), "wb") as f:
        f.write(bytes(range(256)) * 4)
    with open(os.path.join(new, "SLUSER.DAT"), "wb") as f:
        f.write(b"\x07" * TARGET_USER.length)
    before = snapshot(tmp)
    term = Terminal("/bin/sh", ["-c", 'echo "$1"; exec "$0"', program, SHELL_LINE], tmp)
    answer_first(term, "old", "OLD")
    quit_at_second_screen(term)
    status = term.finish()
    expect(status == 0, f"exit status {status}")
    check_cleared_at_end(term, SHELL_LINE)
    expect(snapshot(tmp) == before, "quitting changed the directories")


@case("linux")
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


@case("linux")
def case_missing_target(program, tmp):
    old, new = make_game(tmp)
    put_empty_game(old)
    old_before = tree_state(old)
    term = Terminal(program, [], tmp)
    answer_first(term, "old", "OLD")
    answer_second(term, "missing", "MISSING")
    check_first_screen(term, failure="missing/")
    # The 1.03 files are only read: the missing ones are not created.
    expect(tree_state(old) == old_before, f"the 1.03 directory changed: {tree_changes(old_before, tree_state(old))}")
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
    check_cleared_at_end(term, converted=True)
    # Every 2.05 file as long as its last written record reaches (record
    # number times record length); the copies of empty files are empty.
    sizes = {name: written.size for name, written in GAME.written.items()} | {name: 0 for name in GAME.copied}
    got = {name: os.path.getsize(os.path.join(new, name)) for name in game_names(new)}
    expect(got == sizes, f"2.05 files {got}, expected {sizes}")
    # The missing 1.03 files are read as empty ones, and not created.
    expect(tree_state(old) == old_before, f"the 1.03 directory changed: {tree_changes(old_before, tree_state(old))}")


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


@case("linux")
def case_no_game(program, tmp):
    """A 1.03 directory without SLDATA.DAT holds no game: the dialog starts
    again and nothing is created in either directory, also when the 1.03
    directory is /dev (a scratch directory mounted over it)."""
    old, new = make_game(tmp)
    with open(os.path.join(old, "SHIPFILE.DAT"), "wb") as f:
        f.write(b"\x05" * SOURCE_SHIP.length)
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


@case("linux")
def case_directory_full(program, tmp):
    reason = can_mount_tmpfs(tmp)
    if reason:
        raise Skip(reason)
    old, new = make_game(tmp)
    put_empty_game(old)
    # A tmpfs with room for its root, the backup folder and its record, and
    # three files: the fourth 2.05 file cannot be created.
    script = 'echo "$3"; mount -t tmpfs -o nr_inodes=6 tmpfs "$1" && exec "$2"'
    term = Terminal("unshare", ["-m", "sh", "-c", script, "sh", new, program, SHELL_LINE], tmp)
    answer_first(term, "old", "OLD")
    answer_second(term, new, new.upper())
    status = term.finish()
    expect(status == 67, f"exit status {status}")
    expect(term.row(1) == SHELL_LINE, f"the user's screen is not back\n{term.dump()}")
    check_error_after_end(term, 67, new + "/SLSECT.DAT", first_row=2, partly=True)


def stty_run(program, tmp, shell_line):
    return Terminal("/bin/sh", ["-c", shell_line, program], tmp)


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


@case("linux", "wine")
def case_interrupt(program, tmp):
    make_game(tmp)
    # Ctrl-C reaches the whole foreground group; the shell outlives it with a
    # trap of its own (the program starts with the default action again).
    line = 'trap : INT; stty -g > before; "$0"; echo $? > status; ' + console_host_gone() + 'stty -g > after'
    term = stty_run(program, tmp, line)
    check_first_screen(term)
    term.send("abc")
    term.wait_row(7, "? abc")
    term.send("\x03")
    check_restored(term, tmp, 130)


@case("linux")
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


@case("linux")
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


@case("linux")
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


@case("linux")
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
    expect(sorted(written) == GAME.new_files, f"2.05 files: {sorted(written)}")
    expect(len(written["SLUSER.DAT"]) == GAME.written["SLUSER.DAT"].size, "SLUSER.DAT not converted")
