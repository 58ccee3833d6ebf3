"""Windows alone, under Wine: a 2.05 file that another program holds open,
and the Windows build's conversion and dry-run report byte for byte those
of the Linux build."""

import os
import subprocess
import time

from harness import (
    GAME, TARGET_USER, Failure, Terminal, answer_first, answer_second, build_demo_game, case, check_error_after_end,
    check_same_day, convert_in_terminal, convert_with_pipes, expect, given, in_directory, make_game, pattern,
    prefill_target, read_all, read_bytes, run_cli, snapshot)


@case("wine")
def case_sharing_violation(program, tmp):
    """A 2.05 file that another program holds open without sharing writes
    (a second process under the same Wine server): the run ends with
    "Error #  70  Noted" and status 70, and writes nothing."""
    if given.holder is None:
        raise Failure("no program to hold the file: give --holder=HOLD_FILE.exe")
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "27")
    held = os.path.join(new, "SLUSER.DAT")
    with open(held, "wb") as f:
        f.write(pattern(TARGET_USER.length, 2, 8))
    source_before = snapshot(old)
    holder = subprocess.Popen([given.holder, held], stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=tmp)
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
    expect(read_bytes(held) == pattern(TARGET_USER.length, 2, 8), "the held SLUSER.DAT changed")
    for name in os.listdir(new):
        expect(name == "SLUSER.DAT" or os.path.getsize(os.path.join(new, name)) == 0, f"{name} was written")
    expect(snapshot(old) == source_before, "the 1.03 directory changed")


@case("wine")
def case_same_as_linux(program, tmp):
    """slconvert.exe converts a (damaged) demo game into 2.05 files that an
    earlier game left, in the dialog, from piped answers and from the command
    line, to the very bytes that the Linux build writes; its dry run reports
    the very values that the Linux build's does."""
    if not given.linux_program or not os.access(given.linux_program, os.X_OK):
        raise Failure(f"no Linux build at {given.linux_program} to compare with: build the release preset first")
    old = os.path.join(tmp, "old")
    build_demo_game(old, "--seed", "28", "--damage", "20")
    day = time.localtime()[:3]
    for new in ("linux", "piped", "dialog", "cli"):
        os.mkdir(os.path.join(tmp, new))
        prefill_target(os.path.join(tmp, new))
    linux_report = subprocess.run([given.linux_program, "-q", "-n", "old", "linux"], capture_output=True, cwd=tmp,
                                  timeout=120)
    expect(linux_report.returncode == 0, f"the Linux build's dry run: {linux_report.stderr!r}")
    report, _ = run_cli(program, tmp, "-q", "-n", "old", "cli")
    expect(report == linux_report.stdout.decode(), f"the dry run's report differs from the Linux build's:\n{report}")
    expect(len(report.split("\n")) > 3, f"the damaged game's report holds no repair:\n{report}")
    convert_with_pipes(given.linux_program, tmp, "old", "linux", make=False, windows=False)
    convert_with_pipes(program, tmp, "old", "piped", make=False)
    convert_in_terminal(program, tmp, "old", "dialog")
    run_cli(program, tmp, "-q", "old", "cli")
    check_same_day(day)
    linux = read_all(os.path.join(tmp, "linux"))
    expect(sorted(linux) == GAME.new_files, f"the Linux build wrote {sorted(linux)}")
    for new in ("piped", "dialog", "cli"):
        got = read_all(os.path.join(tmp, new))
        differ = sorted(name for name in set(got) | set(linux) if got.get(name) != linux.get(name))
        expect(not differ, f"{new}: {differ} differ from the Linux build's")
