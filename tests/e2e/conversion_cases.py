"""Full runs over demo games, their 2.05 files checked field by field
against the record layouts, and the faults that stop a run midway: a second
converter, a full disk, a read-only 2.05 file."""

import os
import pwd
import shutil
import signal
import subprocess
import time

from harness import (
    FIRST_QUESTION, GAME, SOURCE_AVOIDS, SOURCE_FERRENGI, SOURCE_SECTOR, SOURCE_TRAVELS, TARGET_FERRENGI,
    TARGET_PLANET, TARGET_PORT, TARGET_SECTOR, TARGET_SHIP, TARGET_USER, Skip, Terminal, answer_first,
    answer_second, build_demo_game, can_mount_tmpfs, case, check_diagnostics, check_error_after_end,
    check_failure_line, check_first_screen, check_same_day, convert_in_terminal, convert_with_pipes, expect,
    held_at_record_write, in_directory, make_game, pattern, prefill_target, quit_at_second_screen, read_all,
    run_piped, snapshot, under_wine)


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
    files are those of a run alone. strace stops the first converter at its
    600th record write (in the sector phase) until the second has ended."""
    old, new = make_game(tmp)
    other = os.path.join(tmp, "other")
    day = time.localtime()[:3]
    build_demo_game(old, "--seed", "25")
    build_demo_game(other, "--seed", "26")
    convert_with_pipes(program, tmp, "old", "ref")
    ref = read_all(os.path.join(tmp, "ref"))

    first, pid = held_at_record_write([program], tmp, answers=b"old\ny\nnew\ny\n\n\n")
    try:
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


# tmpfs allocates file data in whole pages.
PAGE = os.sysconf("SC_PAGE_SIZE")


def pages(size):
    return -(-size // PAGE)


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
    check_error_after_end(term, 61, in_directory(new, "SLSECT.DAT"))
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


@case("linux", "wine")
def case_read_only_file(program, tmp):
    prefix, ids = ([], None) if under_wine() else unprivileged_user()
    old, new = make_game(tmp)
    day = time.localtime()[:3]
    build_demo_game(old, "--seed", "23")
    convert_with_pipes(program, tmp, "old", "ref")
    ref = read_all(os.path.join(tmp, "ref"))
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
