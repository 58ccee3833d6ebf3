"""Full runs over demo games, their 2.05 files checked field by field
against the record layouts, the faults that stop a run midway (a second
converter, a full disk, a read-only 2.05 file, a read error, signals), and
what runs leave on disk: the 1.03 directory as it was after every run, also
on read-only media, and nothing changed by a refusal."""

import fcntl
import os
import shutil
import signal
import subprocess
import time

from harness import (
    A_FILE_OF_THE_OLD_GAME, FIRST_QUESTION, GAME, NO_GAME, PARTLY_LINE, SOURCE_AVOIDS, SOURCE_FERRENGI, SOURCE_SECTOR, SOURCE_TRAVELS, TARGET_FERRENGI,
    TARGET_PLANET, TARGET_PORT, TARGET_SECTOR, TARGET_SHIP, TARGET_USER, Skip, Terminal, answer_first,
    answer_second, build_demo_game, can_mount_tmpfs, case, check_diagnostics, check_error_after_end,
    check_failure_line, check_first_screen, check_same_day, convert_in_terminal, convert_with_pipes, expect,
    held_at_record_write, in_directory, make_game, PAGE, pages, pattern, prefill_target, quit_at_second_screen,
    read_all, run_cli, run_piped, snapshot, stopped_by, traced_env, tree_changes, tree_state, under_wine, unprivileged_user)


def check_lengths_and_kept_bytes(new_files, before, source_files):
    """Each 2.05 file reaches exactly the end of its last written record (or
    its old end, when longer); bytes outside the written records are as
    before, or zero where the file had none."""
    expect(sorted(new_files) == GAME.new_files, f"2.05 files: {sorted(new_files)}")
    for name, (length, first, last) in GAME.written.items():
        data, old = new_files[name], before.get(name, b"")
        size = max(len(old), last * length)
        expect(len(data) == size, f"{name}: {len(data)} bytes, expected {size}")
        start, end = (first - 1) * length, last * length
        kept = old[:start].ljust(start, b"\0")
        expect(data[:start] == kept, f"{name}: records before {first} changed")
        expect(data[end:] == old[end:], f"{name}: records after {last} changed")
    for name in GAME.copied:
        data, old, source = new_files[name], before.get(name, b""), source_files[name]
        expect(len(source) > 0, f"the demo game has no {name}")
        expect(data[: len(source)] == source, f"{name}: not a copy of the 1.03 file")
        expect(data[len(source) :] == old[len(source) :], f"{name}: the bytes behind the copy changed")


def sector_or_none(number):
    """Whether a sector reference names a sector or is 0, for none."""
    return number == 0 or number in GAME.sectors


def check_text(record, field, what):
    """A counted text: a length from 1 to its capacity, or all its bytes zero
    for no text."""
    length = record[field.offset]
    expect(1 <= length <= field.width - 1 or field.view(record) == bytes(field.width),
           f"{what}: text length {length}")


def check_sectors(sect):
    """Returns the port numbers the sectors name."""
    S = TARGET_SECTOR
    named = set()
    for n in GAME.written["SLSECT.DAT"].records:
        r = S.record(sect, n)
        what = f"SLSECT.DAT record {n}"
        links = [link.get(r) for link in S.links]
        expect(all(sector_or_none(s) for s in links) and any(links), f"{what}: links {links}")
        expect(S.reserved1.view(r) == bytes(S.reserved1.width) and S.reserved2.view(r) == bytes(S.reserved2.width),
               f"{what}: reserved bytes set")
        expect(S.flag1.get(r) == 0 and S.flag2.get(r) == 0, f"{what}: flags set")
        port = S.portNumber.get(r)
        expect(port in (-2, 0) or port in GAME.ports, f"{what}: port {port}")
        if port > 0:
            named.add(port)
        expect(0 <= S.countA.get(r) <= 30000 and S.countB.get(r) <= 99 and S.modeA.get(r) <= 2,
               f"{what}: counts or mode")
        for owner in (S.ownerA, S.ownerB):
            expect(GAME.lowest_owner <= owner.get(r) <= GAME.highest_owner, f"{what}: owner {owner.get(r)}")
        check_text(r, S.text1, what)
        check_text(r, S.text2, what)
    return named


def check_ports(port_file, named):
    P = TARGET_PORT
    for p in GAME.ports:
        n = P.record_number(p)
        r = P.record(port_file, n)
        what = f"SLPORT.DAT record {n}"
        linked = P.sectorLinked.get(r)
        expect(linked == (1 if p in named else 0), f"{what}: sector link {linked}, named {p in named}")
        expect(P.reserved.view(r) == bytes(P.reserved.width), f"{what}: reserved bytes set")
        want = {1: {0}, 2: {0}, 3: {9}}.get(p, set(range(1, 9)))
        expect(P.classCode.get(r) in want, f"{what}: class code {P.classCode.get(r)}")
        for limit_field, level_field in zip((P.limit1, P.limit2, P.limit3), (P.level1, P.level2, P.level3)):
            limit, level = limit_field.get(r), level_field.get(r)
            expect(75 <= limit <= 3250 and 0 <= level <= 10 * limit, f"{what}: limit {limit}, level {level}")
        expect(0 <= P.ownerNumber.get(r) <= GAME.highest_owner, f"{what}: owner {P.ownerNumber.get(r)}")


def check_players(user, ship, travels, avoids):
    U, S = TARGET_USER, TARGET_SHIP
    in_use = 0
    for n in GAME.player_slots:
        u, s = U.record(user, n), S.record(ship, n)
        what = f"player {n}"
        used = U.inUse.get(u)
        expect(used in (0, 1) and S.inUse.get(s) == used, f"{what}: in use {used}, ship {S.inUse.get(s)}")
        number = n - 1 if used else 0
        expect(U.playerNumber.get(u) == number, f"{what}: player number {U.playerNumber.get(u)}")
        expect(S.ownerNumber.get(s) == number, f"{what}: ship owner {S.ownerNumber.get(s)}")
        expect(S.zeroedA.view(s) == bytes(S.zeroedA.width), f"{what}: ship's zeroedA set")
        # Each block: the 1.03 record, then zero bytes.
        blocks = ((U.travelsBlock, SOURCE_TRAVELS, travels, "TRAVELS.DAT"),
                  (U.avoidsBlock, SOURCE_AVOIDS, avoids, "AVOIDS.DAT"))
        for block, layout, source, name in blocks:
            want = layout.record(source, n).ljust(layout.length, b"\0") + bytes(block.width - layout.length)
            expect(block.view(u) == want, f"{what}: block of {name} not carried over")
        in_use += used
    expect(in_use > 0, "no player in use")


def check_planets(plan):
    P = TARGET_PLANET
    first = P.record(plan, P.record_number(GAME.planets[0]))
    expect(P.inUse.get(first) == 1, "the first planet slot is not in use")
    for n in GAME.written["SLPLAN.DAT"].records:
        r = P.record(plan, n)
        expect(P.inUse.get(r) in (0, 1) and sector_or_none(P.sector.get(r)),
               f"SLPLAN.DAT record {n}: in use or sector")
        # From extraWord to the end of the record: never set.
        expect(r[P.extraWord.offset :] == bytes(P.length - P.extraWord.offset),
               f"SLPLAN.DAT record {n}: bytes {P.extraWord.offset} to {P.length - 1} set")


def check_ferrengi(new, old):
    T, S = TARGET_FERRENGI, SOURCE_FERRENGI
    for n in GAME.written["FERRENGI.DAT"].records:
        t, s = T.record(new, n), S.record(old, n).ljust(S.length, b"\0")
        expect(t[: T.number1.end] == s[: S.number1.end], f"FERRENGI.DAT record {n}: texts or first number differ")
        widened = [field.get(t) for field in (T.number2, T.number3, T.number4)]
        expect(widened == [field.get(s) for field in (S.number2, S.number3, S.number4)],
               f"FERRENGI.DAT record {n}: {widened}")
        expect(t[T.number5.offset :] == s[S.number5.offset :], f"FERRENGI.DAT record {n}: last five numbers differ")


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


@case("linux", "wine")
def case_demo_game(program, tmp):
    demo_game_run(program, tmp, ["--seed", "20"])


@case("linux", "wine")
def case_damaged_game(program, tmp):
    source = demo_game_run(program, tmp, ["--seed", "21", "--damage", "30"])
    # The damage reaches the sector links, so the checks above saw repaired ones.
    sldata = source["SLDATA.DAT"]
    links = [link.get(SOURCE_SECTOR.record(sldata, SOURCE_SECTOR.record_number(s)))
             for s in GAME.sectors for link in SOURCE_SECTOR.links]
    bad = [number for number in links if not sector_or_none(number)]
    expect(len(bad) > 0, "the damaged game has no damaged sector link")


@case("linux")
def case_concurrent(program, tmp):
    """Two converters into one 2.05 directory: the second finds the
    directory locked and ends with 70 having written nothing; the first one's
    files are those of a run alone. strace stops the first converter as it
    stores its sector records (at the close of the planet phase, before the
    port records) until the second has ended."""
    old, new = make_game(tmp)
    other = os.path.join(tmp, "other")
    day = time.localtime()[:3]
    build_demo_game(old, "--seed", "25")
    build_demo_game(other, "--seed", "26")
    convert_with_pipes(program, tmp, "old", "ref")
    ref = read_all(os.path.join(tmp, "ref"))

    first, pid = held_at_record_write([program], tmp, os.path.join(new, "SLSECT.DAT"),
                                      answers=b"old\ny\nnew\ny\n\n\n")
    try:
        midway = snapshot(new)
        held = read_all(new)
        expect(held["SLSECT.DAT"] == ref["SLSECT.DAT"] and held["SLPORT.DAT"] == b"",
               "the first converter is not held as it stores its sector records")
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


@case("linux", "wine")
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
    written = GAME.written
    full_files = [written[name].size for name in ("SLCFIG.DAT", "SLUSER.DAT", "SLSHIP.DAT")]
    size = PAGE * (sum(pages(n) for n in full_files) + pages(written["SLSECT.DAT"].size) // 2)
    # The files on the tmpfs are copied out before the mount goes away.
    kept = os.path.join(tmp, "kept")
    os.mkdir(kept)
    script = 'mount -t tmpfs -o size="$3" tmpfs "$1" || exit 99; "$2"; s=$?; cp -a "$1"/. "$4"; exit $s'
    term = Terminal("unshare", ["-m", "sh", "-c", script, "sh", new, program, str(size), kept], tmp)
    answer_first(term, "old", "OLD")
    answer_second(term, new, new.upper())
    status = term.finish(timeout=240)
    expect(status == 61, f"exit status {status}")
    check_error_after_end(term, 61, in_directory(new, "SLSECT.DAT"), partly=True)
    check_same_day(day)
    got = read_all(kept)
    for name in ("SLCFIG.DAT", "SLUSER.DAT", "SLSHIP.DAT"):
        expect(got.get(name) == ref[name], f"{name} differs from a run with room to spare")
    sect = got.get("SLSECT.DAT", b"")
    first_end = written["SLSECT.DAT"].first * written["SLSECT.DAT"].length
    expect(first_end <= len(sect) < len(ref["SLSECT.DAT"]), f"SLSECT.DAT holds {len(sect)} bytes")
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
    expect(len(errors) == 3 and PARTLY_LINE.fullmatch(errors[1]) and errors[2] == "",
           f"piped: standard error {err!r}")
    check_diagnostics(errors[0], in_directory(new, "SLSECT.DAT"), 61)


def read_only_mount(tmp, sect):
    """Under Wine, which runs as the owner of its prefix (root here), the
    command prefix that makes the file read-only for the program: a
    read-only mount of it in a mount namespace of the program's own."""
    reason = can_mount_tmpfs(tmp)
    if reason:
        raise Skip(reason)
    script = 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"'
    return ["unshare", "-m", "sh", "-c", script, "sh", sect]


@case("linux", "wine")
def case_read_only_file(program, tmp):
    """A 2.05 file the run must write but may not (its mode, or on Windows
    its read-only attribute) is refused before anything of the 2.05 game is
    created or written, no backup among it: the dialog starts again, naming
    the file and why."""
    prefix, ids = ([], None) if under_wine() else unprivileged_user()
    old, new = make_game(tmp)
    day = time.localtime()[:3]
    build_demo_game(old, "--seed", "23")
    sect = os.path.join(new, "SLSECT.DAT")
    old_sect = pattern(GAME.written["SLSECT.DAT"].length, 3, 9)
    with open(sect, "wb") as f:
        f.write(old_sect)
    # Both directories and every file in them belong to the user running
    # the program; only SLSECT.DAT is read-only.
    os.chmod(tmp, 0o755)
    if ids:
        for path in [old, new] + [os.path.join(d, n) for d in (old, new) for n in os.listdir(d)]:
            os.chown(path, *ids)
    os.chmod(sect, 0o444)
    if under_wine():
        prefix = read_only_mount(tmp, sect)
    probe = subprocess.run(prefix + ["sh", "-c", 'exec 3>>"$1"', "sh", sect], capture_output=True)
    if probe.returncode == 0:
        raise Skip("the user running the program can write a read-only file here")
    source_before = snapshot(old)
    command = prefix + [program]
    term = Terminal(command[0], command[1:], tmp)
    answer_first(term, "old", "OLD")
    answer_second(term, "new", "NEW")
    # SLSECT.DAT cannot be written: refused before anything of the 2.05 game
    # is created or written, the dialog starts again, saying so on its first
    # screen only.
    sect_subject = in_directory("new", "SLSECT.DAT")
    check_first_screen(term, failure=sect_subject)
    expect(b"slconvert:" not in term.raw, "a diagnostics line on the terminal")
    check_same_day(day)
    got = read_all(new)
    expect(got == {"SLSECT.DAT": old_sect}, f"the 2.05 directory changed: {sorted(got)}")
    expect(os.listdir(new) == ["SLSECT.DAT"], f"made: {os.listdir(new)}")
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
# What a run leaves on disk: the 1.03 directory never changes, a refusal
# changes nothing at all.


class Held:
    """A 2.05 file held open by this process, another program than the
    converter, or the 2.05 directory's lock held as a second converter holds
    it; let go by close."""

    def __init__(self, path, lock=False):
        self.fd = os.open(path, os.O_RDONLY)
        if lock:
            fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)

    def close(self):
        os.close(self.fd)


def link(target, name):
    """A symbolic link name to target, both in the directory of tmp."""
    os.symlink(target, name)


def remove(*paths):
    for path in paths:
        os.remove(path)


# The refusals of the command line, each set up in tmp holding "old" (a demo
# game without "TRAVELS.DAT" and "SLCORP.DAT") and "new" (a 2.05 game an
# earlier game left): what, the set-up (given tmp; returns what to close
# afterwards, or None), the arguments, the exit status, and what standard
# error says: the subject (None: none) and the reason.
REFUSALS = [
    ("no 1.03 game", lambda t: None, ["new", "old"], 76, "new/SLDATA.DAT", NO_GAME),
    ("the 1.03 directory twice", lambda t: None, ["old", "old"], 75, "old/FERRENGI.DAT",
     A_FILE_OF_THE_OLD_GAME),
    # A directory holding only SLDATA.DAT, given twice, spelled otherwise.
    ("the 1.03 directory spelled otherwise",
     lambda t: (os.mkdir(f"{t}/only"), shutil.copy(f"{t}/old/SLDATA.DAT", f"{t}/only"), None)[-1],
     ["only", "./only"], 75, "./only/FERRENGI.DAT", A_FILE_OF_THE_OLD_GAME),
    ("a 2.05 file linked to a 1.03 file",
     lambda t: (remove(f"{t}/new/SLUSER.DAT"), link("../old/SLDATA.DAT", f"{t}/new/SLUSER.DAT"))[-1],
     ["old", "new"], 75, "new/SLUSER.DAT", A_FILE_OF_THE_OLD_GAME),
    ("a 2.05 file that is a hard link of a 1.03 file",
     lambda t: (remove(f"{t}/new/SLSECT.DAT"), os.link(f"{t}/old/SHIPFILE.DAT", f"{t}/new/SLSECT.DAT"))[-1],
     ["old", "new"], 75, "new/SLSECT.DAT", A_FILE_OF_THE_OLD_GAME),
    ("a 2.05 file linked to a missing 1.03 file",
     lambda t: link("../old/TRAVELS.DAT", f"{t}/new/SLSHIP.DAT"),
     ["old", "new"], 75, "new/SLSHIP.DAT", A_FILE_OF_THE_OLD_GAME),
    ("a 2.05 file linked into the 1.03 directory",
     lambda t: (remove(f"{t}/new/SLPORT.DAT"), link("../old/PORTS.NEW", f"{t}/new/SLPORT.DAT"))[-1],
     ["old", "new"], 75, "new/SLPORT.DAT", "is a link into the 1.03 directory"),
    ("two names of one 2.05 file",
     lambda t: (open(f"{t}/new/SLSHIP.DAT", "wb").close(), remove(f"{t}/new/SLUSER.DAT"),
                os.link(f"{t}/new/SLSHIP.DAT", f"{t}/new/SLUSER.DAT"))[-1],
     ["old", "new"], 75, None, "new/SLUSER.DAT and new/SLSHIP.DAT are the same file"),
    ("a link from one missing 2.05 file to another",
     lambda t: (remove(f"{t}/new/SLSECT.DAT"), link("SLSECT.DAT", f"{t}/new/SLCFIG.DAT"))[-1],
     ["old", "new"], 75, None, "new/SLCFIG.DAT and new/SLSECT.DAT are the same file"),
    ("a copy's destination linked to a 2.05 file",
     lambda t: (remove(f"{t}/new/ALIENS.DAT"), link("SLUSER.DAT", f"{t}/new/ALIENS.DAT"))[-1],
     ["old", "new"], 75, None, "new/SLUSER.DAT and new/ALIENS.DAT are the same file"),
    ("another converter", lambda t: Held(f"{t}/new", lock=True), ["old", "new"], 70, "new/",
     "another converter is writing this directory"),
    ("a 2.05 file that another program holds open", lambda t: Held(f"{t}/new/SLPLAN.DAT"),
     ["old", "new"], 70, "new/SLPLAN.DAT", "in use by another program"),
    ("the report named as a missing 2.05 file", lambda t: remove(f"{t}/new/SLUSER.DAT"),
     ["--report=new/SLUSER.DAT", "old", "new"], 75, "new/SLUSER.DAT", "is a file of the 2.05 game"),
    ("the report named as a missing 1.03 file", lambda t: None,
     ["--report=old/slcorp.dat", "old", "new"], 75, "old/slcorp.dat", A_FILE_OF_THE_OLD_GAME),
    ("the report through a link to a 1.03 file", lambda t: link("old/SLDATA.DAT", f"{t}/rep.tsv"),
     ["--report=rep.tsv", "old", "new"], 75, "rep.tsv", A_FILE_OF_THE_OLD_GAME),
    ("the report in a missing directory", lambda t: None, ["--report=nowhere/rep.tsv", "old", "new"],
     76, "nowhere/", "No such file or directory"),
]


def refusal_game(tmp):
    """The game of the refusals: "old" without "TRAVELS.DAT" and "SLCORP.DAT",
    "new" as an earlier 2.05 game left it."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "41")
    remove(f"{old}/TRAVELS.DAT", f"{old}/SLCORP.DAT")
    prefill_target(new)
    return old, new


@case("linux")
def case_refusals_change_nothing(program, tmp):
    """Each refusal of the command line comes before anything is created,
    written or truncated in either directory (the report's too), with its
    status and its reason; the dry run refuses with the same words."""
    for what, set_up, args, status, subject, reason in REFUSALS:
        work = os.path.join(tmp, "refusal")
        os.mkdir(work)
        refusal_game(work)
        held = set_up(work)
        try:
            before = tree_state(work)
            said = f"slconvert: {subject + ': ' if subject else ''}{reason} (error {status})\n"
            for dry in ([], ["-n"]):
                out, err = run_cli(program, work, *dry, *args, status=status)
                expect(err == said, f"{what} {dry}: standard error {err!r}, expected {said!r}")
                # A dry run writes the report of what it repaired before it
                # ended, nothing, unless a file is named for it.
                to_output = dry and not any(arg.startswith("--report") for arg in args)
                expect(out == ("file\trecord\titem\tfield\tread\twritten\trule\tfrom\n" if to_output else ""),
                       f"{what} {dry}: standard output {out[:200]!r}")
                after = tree_state(work)
                expect(after == before, f"{what} {dry}: changed {tree_changes(before, after)}")
        finally:
            if held:
                held.close()
        shutil.rmtree(work)


@case("linux")
def case_old_game_unchanged(program, tmp):
    """After any run (converted, refused, failed, interrupted, killed) the
    1.03 directory is as it was: the same names, sizes, bytes, modes and
    modification times, its own among them; the two files its game lacks are
    never created."""
    old, new = refusal_game(tmp)
    # A copy large enough that a run can be stopped in it, as holes.
    with open(os.path.join(old, "ALIENS.DAT"), "r+b") as f:
        f.truncate(64 << 20)
    for path in [old] + [os.path.join(old, name) for name in os.listdir(old)]:
        os.utime(path, ns=(1_000_000_000_000_000_000, 1_000_000_000_000_000_000))
    os.chmod(os.path.join(old, "SHIPFILE.DAT"), 0o640)
    before = tree_state(old)
    skipped = []

    def run(what, command, status, set_up=None, answers=None):
        shutil.rmtree(new)
        os.mkdir(new)
        prefill_target(new)
        held = set_up(tmp) if set_up else None
        traced = command[0] == "strace"
        try:
            got, _, err = run_piped(command, tmp, answers, timeout=240, env=traced_env() if traced else None)
        finally:
            if held:
                held.close()
        expect(got in (status if isinstance(status, tuple) else (status,)),
               f"{what}: exit status {got}, expected {status}\n{err}")
        after = tree_state(old)
        expect(after == before, f"{what}: the 1.03 directory changed: {tree_changes(before, after)}")

    run("converted", [program, "old", "new"], 0)
    run("converted in a dry run", [program, "-n", "old", "new"], 0)
    run("converted by the dialog", [program], 0, answers=b"old\ny\nnew\ny\n\n\n")
    for what, set_up, args, status, _, _ in REFUSALS:
        if "old" in args:
            run(what, [program, *args], status, set_up)
    reason = can_mount_tmpfs(tmp)
    if reason:
        skipped.append(f"the full disk: {reason}")
    else:
        script = 'mount -t tmpfs -o size=400k tmpfs "$1" && exec "$2" old "$1"'
        run("a full disk", ["unshare", "-m", "sh", "-c", script, "sh", new, program], 61)
    if shutil.which("strace") is None:
        skipped.append("the faults strace makes: strace is not installed")
    else:
        # The file set reads each 1.03 file in blocks: the first read of
        # "SLDATA.DAT" is the one of the settings records.
        run("a read error", ["strace", "-f", "-o", "/dev/null", "-P", os.path.join(old, "SLDATA.DAT"),
                             "-e", "trace=pread64", "-e", "inject=pread64:error=EIO:when=1", program, "old",
                             "new"], 75)
        # A signal that stops the run ends it with 128 and the signal's number.
        sectors = os.path.join(new, "SLSECT.DAT")
        aliens = os.path.join(new, "ALIENS.DAT")
        run("interrupted as the sectors are stored",
            stopped_by(program, "SIGINT", "pwrite64", 1, sectors) + ["old", "new"], (130, -signal.SIGINT))
        run("terminated in the copy", stopped_by(program, "SIGTERM", "pwrite64", 10, aliens) + ["old", "new"],
            (143, -signal.SIGTERM))
        # Killed: strace ends as its tracee did. At the first write (of the
        # backup), as the sectors are stored, and in the copy.
        for what, when, path in (("write 1", 1, None), ("the sectors' write", 1, sectors),
                                 ("copy write 30", 30, aliens)):
            run(f"killed at {what}", stopped_by(program, "SIGKILL", "pwrite64", when, path) + ["old", "new"],
                (-signal.SIGKILL, 137))
        run("killed as it opens its first 2.05 file",
            stopped_by(program, "SIGKILL", "openat", 1, "new/FERRENGI.DAT") + ["old", "new"],
            (-signal.SIGKILL, 137))
    if skipped:
        raise Skip("; ".join(skipped))


@case("linux")
def case_read_only_old_game(program, tmp):
    """A 1.03 game on read-only media, three of its files missing, converts
    to the very bytes it gives from a writable directory: run by a user who
    may only read its directory, and from a read-only mount."""
    prefix, ids = unprivileged_user()
    old = os.path.join(tmp, "old")
    build_demo_game(old, "--seed", "42")
    remove(*(os.path.join(old, name) for name in ("TRAVELS.DAT", "SLCORP.DAT", "FERRENGI.DAT")))
    shutil.copytree(old, os.path.join(tmp, "copy"))
    os.mkdir(os.path.join(tmp, "ref"))
    run_cli(program, tmp, "-q", "copy", "ref")
    ref = read_all(os.path.join(tmp, "ref"))
    expect(sorted(ref) == GAME.new_files, f"the reference run wrote {sorted(ref)}")

    # Read-only for everyone, the 2.05 directory the user's own.
    os.chmod(tmp, 0o755)
    for name in os.listdir(old):
        os.chmod(os.path.join(old, name), 0o444)
    os.chmod(old, 0o555)
    mine = os.path.join(tmp, "mine")
    os.mkdir(mine)
    if ids:
        os.chown(mine, *ids)
    probe = subprocess.run(prefix + ["sh", "-c", ': > "$1"/probe', "sh", old], capture_output=True)
    expect(probe.returncode != 0, "the user running the program can write the read-only directory")
    before = tree_state(old)
    status, _, err = run_piped(prefix + [program, "-q", "old", "mine"], tmp, None, timeout=240)
    expect(status == 0, f"as a user who may only read the 1.03 directory: exit status {status}\n{err}")
    expect(read_all(mine) == ref, "as a user who may only read it: not the bytes of a writable directory")
    expect(tree_state(old) == before, f"the 1.03 directory changed: {tree_changes(before, tree_state(old))}")

    reason = can_mount_tmpfs(tmp)
    if reason:
        raise Skip(f"the read-only mount: {reason}")
    os.chmod(old, 0o755)
    for name in os.listdir(old):
        os.chmod(os.path.join(old, name), 0o644)
    before = tree_state(old)
    os.mkdir(os.path.join(tmp, "mounted"))
    script = 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"'
    status, _, err = run_piped(["unshare", "-m", "sh", "-c", script, "sh", old, program, "-q", "old", "mounted"],
                               tmp, None, timeout=240)
    expect(status == 0, f"from a read-only mount: exit status {status}\n{err}")
    expect(read_all(os.path.join(tmp, "mounted")) == ref, "from a read-only mount: not the bytes of a writable one")
    expect(tree_state(old) == before, f"the 1.03 directory changed: {tree_changes(before, tree_state(old))}")
