"""The dialog with its answers on a pipe: plain lines, the end of input at
each wait, names spelled alike, and a line far longer than any answer."""

import os
import re
import shutil
import subprocess

from harness import (
    BRAND, COMPLETION, CONVERTED_LINE, FIRST_QUESTION, GAME, SECOND_QUESTION, backup_folders, build_demo_game,
    case, convert_with_pipes, expect, game_names, in_directory, make_game, put_empty_game, read_all, read_bytes,
    run_piped, snapshot, undo_command)


@case("linux", "wine")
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
    # Standard error names the backup, once the dialog has ended, and the
    # command that undoes the conversion.
    (folder,) = backup_folders(new)
    said = f"slconvert: new: converted; its backup is {in_directory('new', folder)} (undo with: {undo_command('new')})"
    expect(err == said + "\n", f"standard error after a normal end: {err!r}")

    # Input that ends while the dialog still needs an answer or a key stops
    # the program with the console failure, and says so on standard error.
    for answers in (b"", b"old\n", b"old\ny\n", b"old\ny\nnew\n"):
        status, out, err = run_piped([program], tmp, answers, timeout=60)
        expect(status == 62, f"{answers!r}: exit status {status}\n{out}")
        expect(out.endswith("\nError #  62  Noted\n"), f"{answers!r}: no error line at the end:\n{out}")
        expect(err == "slconvert: console input: end of input (error 62)\n", f"{answers!r}: standard error {err!r}")


@case("linux", "wine")
def case_scripted_control_bytes(program, tmp):
    """An answer's control bytes reach neither output raw: the dialog shows
    them as the screen does ('?'), and the line on row 1 after the path
    error and the restart's diagnostics line on standard error escape them
    (\\e, \\a), so that a typed name cannot retitle or clear the terminal."""
    make_game(tmp)
    status, out, err = run_piped([program], tmp, b"/x\x1b]0;T\x07\x1b[2J\ny\nnew\ny\n", timeout=60)
    expect(status == 62, f"exit status {status}\n{out}\n{err!r}")
    for name, text in (("standard output", out), ("standard error", err)):
        expect(not re.search("[\x00-\x09\x0b-\x1f\x7f]", text), f"a control byte on {name}: {text!r}")
    shown = "/x\\e]0;T\\a\\e[2J"
    expect(any(line.startswith("Cannot use " + shown) for line in out.split("\n")),
           f"no row-1 line with the path escaped:\n{out}")
    expect(err.startswith("slconvert: cannot use " + shown), f"standard error {err!r}")


@case("linux", "wine")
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
        said = err.split("\n")[:-1]
        expect(len(said) == converts and all(CONVERTED_LINE.fullmatch(line) for line in said),
               f"{name}: standard error {err!r}")
        lines = out.split("\n")
        expect((COMPLETION in lines) == converts, f"{name}: the completion line\n{out}")
        expect(lines[-2:] == [" " * 27 + BRAND, ""], f"{name}: the closing screen is not last\n{out}")
        expect("Error #" not in out, f"{name}: an error line\n{out}")
        written = game_names(new)
        expect(written == (GAME.new_files if converts else []), f"{name}: 2.05 files {written}")
        # A run that converts keeps the state before it in one backup.
        expect(len(backup_folders(new)) == converts, f"{name}: backups {backup_folders(new)}")


@case("linux")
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
    expect(game_names(os.path.join(tmp, "NEW")) == GAME.new_files,
           f"NEW holds {os.listdir(os.path.join(tmp, 'NEW'))}")
    for name in ("new", "New"):
        expect(os.listdir(os.path.join(tmp, name)) == [], f"{name} was written")

    # Spelled as typed, the directory is the one of that spelling: the game in
    # amb/game converts into new, and amb/Game stays empty.
    game_before = snapshot(os.path.join(tmp, "amb", "game"))
    convert_with_pipes(program, tmp, os.path.join(tmp, "amb", "game"), "new", make=False)
    expect(game_names(os.path.join(tmp, "new")) == GAME.new_files,
           f"new holds {os.listdir(os.path.join(tmp, 'new'))}")
    expect(os.listdir(os.path.join(tmp, "amb", "Game")) == [], "amb/Game was written")
    expect(snapshot(os.path.join(tmp, "amb", "game")) == game_before, "the 1.03 game changed")
    expect(read_all(os.path.join(tmp, "new")) == read_all(os.path.join(tmp, "NEW")),
           "the game of amb/game and the same game of old convert differently")


# A piped line far longer than any answer, and the most memory the program
# may take for it (its peak resident size; a whole line held costs hundreds
# of megabytes).
LONG_LINE = 100_000_000
MEMORY_BOUND_KIB = 64 * 1024


@case("linux")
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
