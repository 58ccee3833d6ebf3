"""The command line, slconvert [OPTIONS] OLD_DIR NEW_DIR: the same files as
the dialog, the dry run and the report of repaired values, misuse, path
errors, --help and --version, and its progress on a terminal."""

import os
import re
import shutil
import signal
import subprocess
import threading
import time

from harness import (
    A_FILE_OF_THE_OLD_GAME, BACKUP_START, FIRST_QUESTION, GAME, NO_GAME, SOURCE_BANK, SOURCE_PLANET, SOURCE_PLAYER,
    SOURCE_PORT, SOURCE_SECTOR, SOURCE_SETTINGS_A, SOURCE_SETTINGS_B, SOURCE_SHIP, Failure, Terminal, build_demo_game,
    case, check_diagnostics, check_same_day, convert_with_pipes, expect, held_at_record_write, make_game, pattern,
    prefill_target, put_field, read_all, read_bytes, run_cli, run_piped, separator, snapshot, text_lines, tree_changes,
    tree_state, under_wine, unprivileged_user)


# The six phases as the command line's progress ends each: heading, then the
# records (or settings) done of all.
FINISHED_PHASES = [f"{heading}  {steps}/{steps}" for heading, steps in
                   [("Setting Configurations", 32), ("Moving Player and Ship Records", 150),
                    ("Moving Sector Records", 1000), ("Moving Port Records", 400),
                    ("Moving Planet Records", 150), ("Moving Miscellaneous Records", 40)]]
REPORT_HEADER = "file\trecord\titem\tfield\tread\twritten\trule\tfrom"
USAGE = ("Usage: slconvert [OPTIONS] OLD_DIR NEW_DIR\n   or: slconvert [-n] [-q] --restore[=NAME] NEW_DIR\n"
         "   or: slconvert --list NEW_DIR\n   or: slconvert [-n] [-q] --prune=N NEW_DIR")


def text_file(path):
    """A text file the program wrote (a report), with line feeds for line
    ends."""
    return text_lines(read_bytes(path).decode())


# The fields the summary names one by one; the others share one line.
SUMMARY_FIELD_LINES = 10
SUMMARY_FIELD = re.compile(r"  (\S+\.DAT)  (\S+) +(\d+)")
SUMMARY_REST = re.compile(r"  (\d+) other fields +(\d+)")
# The summary's lines of the backup: a 2.05 file and what the run did to it
# (or would do, in a dry run).
BACKUP_FILE = re.compile(r"  (\S+\.DAT) +((?:would be )?(?:replaced \((\d+) bytes? kept\)|created))")
BACKUP_FOLDER = re.escape(BACKUP_START) + r"\d{8}-\d{6}(?:-\d+)?"


def room_of(size):
    """The room bytes take, as the summary names it: bytes below 1 KiB, else
    KiB, MiB, GiB or TiB, with one decimal below 10 of a unit, to the
    nearest."""
    if size < 1024:
        return f"{size} byte" + ("" if size == 1 else "s")
    units, scale = ["KiB", "MiB", "GiB", "TiB"], 1024
    unit = 0
    while unit + 1 < len(units) and size >= scale * 1024:
        scale *= 1024
        unit += 1
    tenths = (size // scale) * 10 + ((size % scale) * 10 + scale // 2) // scale
    if tenths < 100:
        return f"{tenths // 10}.{tenths % 10} {units[unit]}"
    return f"{(tenths + 5) // 10} {units[unit]}"


def check_backup_summary(lines, new, dry_run=False):
    """The summary's lines of the backup, for a run into new: the backup
    folder and how to undo the run (in a dry run, the space a run would
    take), then each 2.05 file the run writes and what it did to it. Returns
    the folder's name (None in a dry run) and what was done to each file by
    name."""
    text = "\n".join(lines)
    done = {}
    kept = 0
    for line in lines[1:]:
        match = BACKUP_FILE.fullmatch(line)
        expect(match is not None and match.group(1) not in done, f"backup line {line!r}:\n{text}")
        expect(match.group(2).startswith("would be ") == dry_run, f"backup line {line!r}:\n{text}")
        done[match.group(1)] = match.group(2).removeprefix("would be ")
        kept += int(match.group(3) or 0)
    expect(sorted(done) == GAME.new_files, f"the backup's files:\n{text}")
    if dry_run:
        want = (f"Backup: none made in a dry run; a run would keep {room_of(kept)} in a new backup folder "
                f"in {new}")
        expect(lines[0] == want, f"backup:\n{text}")
        return None, done
    folder = re.fullmatch(re.escape(f"Backup: {new}{separator()}") + f"({BACKUP_FOLDER})" +
                          re.escape(f", {room_of(kept)} kept (undo with: slconvert --restore {new})"), lines[0])
    expect(folder is not None, f"backup:\n{text}")
    return folder.group(1), done


def check_summary(err, old, new, dry_run=False):
    """The progress lines of a run without a terminal, then its summary: the
    values repaired, and below them the repairs of each field, the most
    first, the fields beyond the tenth on one line, then the backup's lines
    (check_backup_summary). Returns the values
    repaired, the counts by (file, field) of the fields named, and the
    number and the repairs of the fields on the last line (0, 0 for none)."""
    lines = err.split("\n")
    expect(lines[:6] == FINISHED_PHASES, f"progress lines:\n{err}")
    first = (f"Dry run: converted {old} into {new} in memory; neither directory was changed."
             if dry_run else f"Converted {old} into {new}.")
    expect(lines[6] == first, f"summary:\n{err}")
    expect(lines[7].startswith("Files written: SLCFIG.DAT (1 record), SLUSER.DAT (150 records)"),
           f"summary:\n{err}")
    expect(lines[8].startswith("Files copied: ALIENS.DAT ("), f"summary:\n{err}")
    expect(lines[9] == "Records written: 1891", f"summary:\n{err}")
    expect(lines[10].startswith("Values repaired: ") and lines[-1] == "", f"summary:\n{err}")
    repaired = int(lines[10].split(": ")[1])
    backup = next((i for i, line in enumerate(lines) if line.startswith("Backup: ")), None)
    expect(backup is not None, f"no backup in the summary:\n{err}")
    check_backup_summary(lines[backup:-1], new, dry_run)
    fields, rest = {}, (0, 0)
    for i, line in enumerate(lines[11:backup], start=11):
        named, other = SUMMARY_FIELD.fullmatch(line), SUMMARY_REST.fullmatch(line)
        expect(named or (other and i == backup - 1), f"summary line {line!r}:\n{err}")
        if named:
            expect(not fields or int(named.group(3)) <= min(fields.values()), f"not the most first:\n{err}")
            fields[(named.group(1), named.group(2))] = int(named.group(3))
        else:
            rest = (int(other.group(1)), int(other.group(2)))
    expect(len(fields) <= SUMMARY_FIELD_LINES + 1 and (rest == (0, 0) or len(fields) == SUMMARY_FIELD_LINES),
           f"field lines:\n{err}")
    expect(sum(fields.values()) + rest[1] == repaired, f"the field lines do not add up:\n{err}")
    return repaired, fields, rest


def check_summary_against_report(summary, report):
    """The summary's counts by field (check_summary's) are the report's lines
    counted by their file and field columns."""
    _, fields, (others, rest) = summary
    counted = {}
    for line in report.split("\n")[1:-1]:
        columns = line.split("\t")
        counted[(columns[0], columns[3])] = counted.get((columns[0], columns[3]), 0) + 1
    for field, count in fields.items():
        expect(counted.pop(field, None) == count, f"{field}: {count} in the summary")
    expect(len(counted) == others and sum(counted.values()) == rest,
           f"{others} other fields with {rest} in the summary, the report has {counted}")


def prefill_config(new):
    """A 2.05 configuration record whose unconverted bytes the run keeps."""
    with open(os.path.join(new, "SLCFIG.DAT"), "wb") as f:
        f.write(pattern(GAME.written["SLCFIG.DAT"].length, 2, 7))


@case("linux", "wine")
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
        repaired, _, _ = check_summary(err, f"old{n}", f"cli{n}")
        # The demo game without --damage is a healthy game.
        expect(repaired == 0 if n == 0 else repaired > 100, f"{repaired} values repaired in game {options}")
        out, err = run_cli(program, tmp, "--quiet", f"old{n}", os.path.join(tmp, f"quiet{n}"))
        expect(out == "" and err == "", f"--quiet printed:\n{out}{err}")
        check_same_day(day)
        dialog = read_all(targets[0])
        for target in targets[1:]:
            expect(read_all(target) == dialog, f"{target}: not the files the dialog wrote")
        expect(snapshot(old) == source_before, "the 1.03 directory changed")


@case("linux", "wine")
def case_cli_dry_run(program, tmp):
    """--dry-run leaves both directory trees byte for byte as they were, with
    no entry added, and prints the report a real run gives."""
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
    summary = check_summary(err, "old", "new", dry_run=True)
    repaired = summary[0]
    lines = report.split("\n")
    expect(lines[0] == REPORT_HEADER and lines[-1] == "", f"report:\n{report[:300]}")
    expect(len(lines) - 2 == repaired > 0, f"{len(lines) - 2} report lines, {repaired} repaired")
    expect(summary[2][0] > 0, f"so damaged a game repairs more than {SUMMARY_FIELD_LINES} fields")
    check_summary_against_report(summary, report)

    # The options after the directories, also with POSIXLY_CORRECT set.
    os.environ["POSIXLY_CORRECT"] = "1"
    try:
        again, err = run_cli(program, tmp, "old", "new", "--dry-run")
    finally:
        del os.environ["POSIXLY_CORRECT"]
    expect(again == report and check_summary(err, "old", "new", dry_run=True) == summary,
           "with POSIXLY_CORRECT set, not the same dry run")

    # The report into a file, the only entry the run adds.
    out, _ = run_cli(program, tmp, "-q", "-n", "--report=repairs.tsv", "old", "new")
    expect(out == "", f"standard output: {out[:300]}")
    expect(text_file(os.path.join(tmp, "repairs.tsv")) == report, "the report file differs")
    os.remove(os.path.join(tmp, "repairs.tsv"))
    expect(snapshot(tmp) == before, "the dry run into a report file changed the directories")

    # The real run: the same report, and the missing 1.03 files still missing.
    old_before = tree_state(old)
    run_cli(program, tmp, "-q", "-r", "real.tsv", "old", "new")
    check_same_day(day)
    expect(text_file(os.path.join(tmp, "real.tsv")) == report, "the real run's report differs")
    expect(tree_state(old) == old_before, f"the real run changed the 1.03 directory: "
           f"{tree_changes(old_before, tree_state(old))}")


def escaped(characters):
    """The report's escaping of text characters."""
    named = {ord("\\"): "\\\\", ord("\t"): "\\t", ord("\n"): "\\n", ord("\r"): "\\r"}
    return "".join(named.get(c, chr(c) if 32 <= c < 127 else f"\\x{c:02X}") for c in characters)


def text_value(block):
    """A counted string as the report shows it: its length byte, a colon and
    the characters the length byte names, as far as the block holds them."""
    return f"{block[0]}:{escaped(block[1:1 + min(block[0], len(block) - 1)])}"


# The 1.03 fields of the 2.05 fields named otherwise; every other 2.05 field
# is read from the 1.03 field of its own name.
SOURCE_FIELD_OF = {"scaledValue": "baseValue", "bankBalance": "balance", "groupNumber": "groupRef",
                   "locationSector": "locationCode"}


def source_layout(file, record):
    """The layout of record (from 1) of a 1.03 file that a rule reads values
    of, as its file and record number tell it, or None."""
    if file == "SHIPFILE.DAT":
        return SOURCE_SHIP if record in GAME.player_slots else None
    if file == "GALABANK.DAT":
        return SOURCE_BANK if record - SOURCE_BANK.record_number(0) in GAME.player_slots else None
    if file != "SLDATA.DAT":
        return None
    # The two settings records, then the player slots, sectors, ports and planets.
    kinds = [(SOURCE_SETTINGS_A, range(1, 2)), (SOURCE_SETTINGS_B, range(2, 3)), (SOURCE_PLAYER, GAME.player_slots),
             (SOURCE_SECTOR, [SOURCE_SECTOR.record_number(s) for s in GAME.sectors]),
             (SOURCE_PORT, [SOURCE_PORT.record_number(p) for p in GAME.ports]),
             (SOURCE_PLANET, [SOURCE_PLANET.record_number(k) for k in GAME.planets])]
    return next((layout for layout, records in kinds if record in records), None)


def check_report_against_files(report, old):
    """Every line of the report names in its from column the 1.03 record its
    value was read from: the record, as the 1.03 files in old hold it, has the
    field, and the value there is the line's read column. Returns the number
    of lines by the 1.03 file they name."""
    files = {}
    by_file = {}
    for line in report.split("\n")[1:-1]:
        columns = line.split("\t")
        expect(len(columns) == 8, f"not eight columns: {line!r}")
        target_field, read, source = columns[3], columns[4], columns[7]
        name, _, number = source.partition(" ")
        expect(number.isdigit(), f"the from column {source!r}: {line!r}")
        layout = source_layout(name, int(number))
        expect(layout is not None, f"{source} holds no value a rule reads: {line!r}")
        if name not in files:
            files[name] = read_bytes(os.path.join(old, name))
        # A record past the end of the file reads as zero bytes.
        record = layout.record(files[name], int(number)).ljust(layout.length, b"\0")
        source_field = SOURCE_FIELD_OF.get(target_field, target_field)
        expect(layout.has_field(source_field),
               f"{source} has no field {source_field} (or print_layouts does not give it): {line!r}")
        field = getattr(layout, source_field)
        if field.type == "block":
            stored = text_value(field.view(record))
        elif field.type == "real6":
            stored, read = field.amount(record), float(read)
        else:
            stored = str(field.get(record))
        expect(read == stored, f"{source} holds {stored!r} in its {target_field}, the line read {read!r}: {line!r}")
        by_file[name] = by_file.get(name, 0) + 1
    return by_file


@case("linux", "wine")
def case_cli_report(program, tmp):
    """A healthy demo game reports nothing; patched at chosen fields with
    known bad values (ship texts among them of a length other than the one
    the 2.05 ship takes), it gives exactly their lines, in the order the
    phases meet them, each naming the 1.03 record patched. In a damaged demo
    game every line's value is the one the 1.03 record it names holds."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "20")
    sldata, ships = os.path.join(old, "SLDATA.DAT"), os.path.join(old, "SHIPFILE.DAT")

    def ship_text_lines():
        """The ship textB lines, computed from the 1.03 bytes, by slot."""
        data, ship = read_bytes(sldata), read_bytes(ships)
        found = {}
        player, textB = SOURCE_PLAYER, SOURCE_SHIP.textB
        for n in GAME.player_slots:
            slot = player.record(data, n)
            in_use, code = player.inUse.get(slot), player.locationCode.get(slot)
            block = textB.view(SOURCE_SHIP.record(ship, n))
            length = block[0]
            if in_use > 0 and 0 <= code <= 3000 and length not in (0, 28):
                text = f"{length}:{escaped(block[1:1 + min(length, textB.width - 1)])}"
                rule = "length below 28..28 -> blank" if length < 28 else "length above 28..28 -> blank"
                found[n] = f"SLSHIP.DAT\t{n}\tship {n - 1}\ttextB\t{text}\t0:\t{rule}\tSHIPFILE.DAT {n}"
        return found

    expect(ship_text_lines() == {}, "the demo game has a ship text the 2.05 ship does not take")
    report, _ = run_cli(program, tmp, "-q", "-n", "old", "new")
    expect(report == REPORT_HEADER + "\n", "the healthy game's report:\n" + report[:2000])

    # Second ship texts of 5, 29 and 30 characters (the field's whole width):
    # the slots of these that are in use with a usable location report them.
    textB = SOURCE_SHIP.textB
    for n, text in [(10, b"Short"), (40, b"Registered at the Home Guild!"), (70, b"\x01" + b"x" * 29)]:
        put_field(ships, SOURCE_SHIP, n, textB, (bytes([len(text)]) + text).ljust(textB.width, b" "))
    ship_lines = ship_text_lines()
    expect(len(ship_lines) >= 2, f"the patched ship texts are in {len(ship_lines)} slots in use")

    # value9 of the first settings record: above 0..60.
    put_field(sldata, SOURCE_SETTINGS_A, 1, SOURCE_SETTINGS_A.value9, 99)
    # The bank balance of slot 18 (player 17), record 17 of GALABANK.DAT: -120.
    bank = SOURCE_BANK.record_number(18)
    put_field(os.path.join(old, "GALABANK.DAT"), SOURCE_BANK, bank, SOURCE_BANK.balance,
              bytes([0x87, 0, 0, 0, 0, 0xF0]))
    # Sector 7's first text: length byte 45 for 41 characters, with a tab, a
    # backslash and a byte above 127 among them.
    characters = b"Bad\tname\\\xe9" + b"." * 31
    sector = SOURCE_SECTOR.record_number(7)
    put_field(sldata, SOURCE_SECTOR, sector, SOURCE_SECTOR.text1, bytes([45]) + characters)
    # Port 5's owner: 200, above 0..151.
    port = SOURCE_PORT.record_number(5)
    put_field(sldata, SOURCE_PORT, port, SOURCE_PORT.ownerNumber, 200)
    expected = ([REPORT_HEADER, "SLCFIG.DAT\t1\tsettings\tvalue9\t99\t60\tabove 0..60\tSLDATA.DAT 1"]
                + [ship_lines[n] for n in sorted(ship_lines) if n < 18]
                + [f"SLUSER.DAT\t18\tplayer 17\tbankBalance\t-120\t0\tbelow 0..536870912\tGALABANK.DAT {bank}"]
                + [ship_lines[n] for n in sorted(ship_lines) if n >= 18]
                + [f"SLSECT.DAT\t8\tsector 7\ttext1\t45:{escaped(characters)}\t0:\tlength above 1..41 -> blank"
                   f"\tSLDATA.DAT {sector}",
                   f"SLPORT.DAT\t6\tport 5\townerNumber\t200\t0\tabove 0..151 -> 0\tSLDATA.DAT {port}", ""])
    expect("45:Bad\\tname\\\\\\xE9..." in expected[-3], f"escaping in the test: {expected[-3]!r}")
    report, _ = run_cli(program, tmp, "-q", "-n", "old", "new")
    got = report.split("\n")
    missing = [line for line in expected if line not in got]
    expect(got == expected, f"the patched game's report; lines missing: {missing}\n" + report[:3000])
    # The real run, its report into a file: the same lines.
    run_cli(program, tmp, "-q", "--report", os.path.join(tmp, "repairs.tsv"), "old", "new")
    expect(text_file(os.path.join(tmp, "repairs.tsv")) == report, "the real run's report differs")
    expect(check_report_against_files(report, old) == {"SLDATA.DAT": 3, "GALABANK.DAT": 1,
                                                        "SHIPFILE.DAT": len(ship_lines)}, "the patched lines' records")

    # A damaged game: lines from every kind of 1.03 record a rule reads.
    damaged = os.path.join(tmp, "damaged")
    build_demo_game(damaged, "--seed", "21", "--damage", "30")
    report, _ = run_cli(program, tmp, "-q", "-n", "damaged", "new")
    by_file = check_report_against_files(report, damaged)
    expect(sorted(by_file) == ["GALABANK.DAT", "SHIPFILE.DAT", "SLDATA.DAT"] and sum(by_file.values()) > 1000,
           f"the damaged game's lines by the 1.03 file they name: {by_file}")


@case("linux", "wine")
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
                          (["--dry-run=yes", "old", "new"], "option '--dry-run' takes no argument"),
                          # An empty argument is a variable left unset, not the current directory.
                          (["old", ""], "NEW_DIR is empty (the current directory is '.')"),
                          (["-n", "", "new"], "OLD_DIR is empty (the current directory is '.')")]:
        out, err = run_cli(program, tmp, *args, status=2)
        want = f"slconvert: {problem}\n{USAGE}\nTry 'slconvert --help' for more information.\n"
        expect(out == "" and err == want, f"{args}: stdout {out!r}, stderr {err!r}")
        expect(snapshot(tmp) == before, f"{args}: a file was created or changed")


@case("linux", "wine")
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
    if under_wine():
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


def source_file(name):
    """The text of a file at the root of the sources."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", name)) as f:
        return f.read()


def project_version():
    """The version CMakeLists.txt gives the project."""
    text = source_file("CMakeLists.txt")
    at = text.index("project(slconvert VERSION ") + len("project(slconvert VERSION ")
    return text[at:].split()[0]


def license_copyright():
    """The copyright line of LICENSE."""
    return next(line for line in source_file("LICENSE").split("\n") if line.startswith("Copyright (c) "))


@case("linux", "wine")
def case_cli_help_version(program, tmp):
    """--help and -h show the usage on standard output, --version and -V the
    name and the project's version, LICENSE's copyright, the licence and the
    disclaimer, as GNU programs do; both end with status 0. The help sends
    the reader to the manual page on Linux, and to the README.txt of the .zip
    in the Windows build, where "/?" shows it too (on Linux a directory)."""
    reference = "(see README.txt)." if under_wine() else "(see slconvert(1))."
    for option in ("--help", "-h") + (("/?",) if under_wine() else ()):
        out, err = run_cli(program, tmp, option)
        expect(out.startswith(USAGE + "\n") and err == "", f"{option}: {out!r} {err!r}")
        for text in ("-n, --dry-run", "-r, --report=FILE", "-q, --quiet", "--restore[=NAME]", "--list",
                     "--prune=N", "-h, --help", "-V, --version"):
            expect(text in out, f"{option}: no {text!r} in\n{out}")
        expect(max(len(line) for line in out.split("\n")) <= 80, f"{option}: a line is longer than 80")
        expect(out.endswith(f" {reference}\n"), f"{option}: the help does not end with {reference!r}:\n{out}")
    if not under_wine():
        _, err = run_cli(program, tmp, "/?", status=2)
        expect(err.startswith("slconvert: NEW_DIR missing\n"), f"/?: {err!r}")
    for option in ("--version", "-V"):
        out, err = run_cli(program, tmp, option)
        version = (f"slconvert {project_version()}\n{license_copyright().replace('(c)', '(C)')}\n"
                   "License MIT: <https://opensource.org/licenses/MIT>.\n"
                   "This is free software: you are free to change and redistribute it.\n"
                   "There is NO WARRANTY, to the extent permitted by law.\n")
        expect(out == version and err == "", f"{option}: {out!r} {err!r}")
    expect(os.listdir(tmp) == [], "a file was created")


@case("linux", "wine")
def case_cli_terminal(program, tmp):
    """On a terminal each phase's line is redrawn in place as a twentieth more
    of its records are done, then stays; the summary follows. No escape
    sequence is written, and the progress of the whole conversion takes
    less than 5,000 bytes."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "36")
    term = Terminal(program, ["old", "new"], tmp)
    if under_wine():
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
    if not under_wine():
        expect(b"\x1b" not in term.raw, f"escape sequences written: {term.raw[:300]!r}")
        raw = term.raw.decode(errors="replace")
        progress = raw[:raw.index("Converted old into new.")]
        expect(len(progress.encode()) < 5000, f"{len(progress.encode())} bytes of progress")
        for heading in FINISHED_PHASES:
            drawn = progress.count("\r" + heading.split("  ")[0] + "  ")
            expect(1 < drawn <= 21, f"{heading}: drawn {drawn} times")
        expect("\rMoving Sector Records  600/1000\rMoving Sector Records  650/1000\r" in raw,
               "the sector line not drawn at 600 and 650")
    for r, line in enumerate(FINISHED_PHASES, start=1):
        expect(term.row(r) == line, f"row {r}: {term.row(r)!r}, expected {line!r}\n{term.dump()}")
    expect(term.row(7) == "Converted old into new.", f"no summary\n{term.dump()}")
    expect(os.path.getsize(os.path.join(new, "SLUSER.DAT")) == GAME.written["SLUSER.DAT"].size,
           "SLUSER.DAT not written")


@case("linux")
def case_cli_report_file(program, tmp):
    """The report file is opened through the file layer with one lookup:
    through a link flipped to and from a 1.03 file while runs go on, it is
    refused or written, and the 1.03 file never changes; a write-only 1.03
    file named as the report is left as it was by a user who cannot read it;
    a pipe takes the report, a FIFO that no program reads fails at once with
    a message, and a full device fails the run with 61. A report that cannot
    be written, to a file or to standard output (a full device, a pipe whose
    reader has gone: 141), fails a real run before it commits, and the 2.05
    directory is put back; a dry run whose reader has gone ends quietly."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "43", "--damage", "20")
    sldata = os.path.join(old, "SLDATA.DAT")
    before = read_bytes(sldata)

    # A link flipped between a plain file and SLDATA.DAT beside many dry runs.
    rep = os.path.join(tmp, "rep.tsv")
    flipped = os.path.join(tmp, "flip")
    stop = threading.Event()

    def flip():
        while not stop.is_set():
            with open(flipped, "wb"):
                pass
            os.replace(flipped, rep)
            os.symlink(sldata, flipped)
            os.replace(flipped, rep)

    flipper = threading.Thread(target=flip)
    flipper.start()
    statuses = {}
    try:
        for _ in range(150):
            status, _, err = run_piped([program, "-q", "-n", "--report=rep.tsv", "old", "new"], tmp, None, timeout=60)
            statuses[status] = statuses.get(status, 0) + 1
            expect(status in (0, 75), f"through a flipped link: exit status {status}\n{err}")
            if status == 75:
                expect(err == f"slconvert: rep.tsv: {A_FILE_OF_THE_OLD_GAME} (error 75)\n", f"refused: {err!r}")
    finally:
        stop.set()
        flipper.join()
    expect(read_bytes(sldata) == before, f"SLDATA.DAT changed through the flipped link ({statuses})")
    expect(os.listdir(new) == [], "the dry runs wrote into the 2.05 directory")

    # A 1.03 file that its owner may write but not read.
    prefix, ids = unprivileged_user()
    os.chmod(tmp, 0o755)
    aliens = os.path.join(old, "ALIENS.DAT")
    aliens_bytes = read_bytes(aliens)
    if ids:
        for path in [old, new] + [os.path.join(old, name) for name in os.listdir(old)]:
            os.chown(path, *ids)
    os.chmod(aliens, 0o200)
    status, _, err = run_piped(prefix + [program, "-q", "--report=old/ALIENS.DAT", "old", "new"], tmp, None,
                               timeout=120)
    os.chmod(aliens, 0o644)
    expect(status == 75, f"a write-only 1.03 file as the report: exit status {status}\n{err}")
    expect(read_bytes(aliens) == aliens_bytes, "the write-only 1.03 file changed")
    expect(os.listdir(new) == [], "a 2.05 file was written")

    # A pipe takes it; a FIFO without a reader fails at once; /dev/full is 61.
    report, _ = run_cli(program, tmp, "-q", "-n", "old", "new")
    piped, _ = run_cli(program, tmp, "-q", "-n", "--report=/dev/stdout", "old", "new")
    expect(piped == report and report.count("\n") > 2, f"through a pipe: {piped[:200]!r}")
    os.mkfifo(os.path.join(tmp, "fifo"))
    _, err = run_cli(program, tmp, "-q", "-n", "--report=fifo", "old", "new", status=75)
    expect(err == "slconvert: fifo: no program reads this pipe (error 75)\n", f"a FIFO without a reader: {err!r}")
    # A report that cannot be written fails a real run before it commits:
    # the 2.05 directory is put back as it was.
    _, err = run_cli(program, tmp, "-q", "--report=/dev/full", "old", "new", status=61)
    expect(err == "slconvert: /dev/full: No space left on device (error 61)\n"
           "slconvert: new: restored as it was before this run\n", f"/dev/full: {err!r}")
    expect(os.listdir(new) == [], f"/dev/full: left {os.listdir(new)}")
    # The report on standard output: a full device, and a pipe whose reader
    # has gone (its read end closed before the program starts, so that no
    # write can get there first).
    reader, writer = os.pipe()
    os.close(reader)
    with open("/dev/full", "wb") as full:
        for args, output, status, said in (
                (["-q", "-r", "-"], full, 61, "slconvert: standard output: No space left on device (error 61)\n"
                                              "slconvert: new: restored as it was before this run\n"),
                (["-q", "-r", "-"], writer, 141, "slconvert: standard output: Broken pipe (error 141)\n"
                                                 "slconvert: new: restored as it was before this run\n"),
                # A dry run whose reader stops ends quietly, as the tools of a
                # pipeline do.
                (["-q", "-n", "-r", "-"], writer, 141, "")):
            run = subprocess.run([program, *args, "old", "new"], stdout=output, stderr=subprocess.PIPE,
                                 stdin=subprocess.DEVNULL, cwd=tmp, timeout=120)
            what = f"slconvert {' '.join(args)} into {'/dev/full' if output is full else 'a closed pipe'}"
            expect(run.returncode == status and run.stderr.decode() == said,
                   f"{what}: exit status {run.returncode}, said {run.stderr!r}")
            expect(os.listdir(new) == [], f"{what}: left {os.listdir(new)}")
    os.close(writer)


@case("linux", "wine")
def case_closed_streams(program, tmp):
    """Started with standard input, output or error closed, the program opens
    the null device in their place before anything else, so that no file of
    either game takes the number and gets the stream's text: a conversion
    with standard error closed ends 0 with every 1.03 byte as it was; the
    dialog without input ends 62 at once, as at the end of input; a closed
    output loses only that stream's text, but a report asked for there is
    refused (75) before anything is changed. Under Wine, whose own start
    takes a closed descriptor for a file of its own, only the first two are
    checked."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "39", "--damage", "30")
    source = snapshot(old)
    rows = [('"$0" old new 2>&-', 0, True), ('"$0" <&- >/dev/null', 62, False)]
    if not under_wine():
        rows += [('"$0" -n old new <&- >&- 2>&-', 0, False),
                 ('"$0" --report=- old new <&- >&-', 75, False),
                 ('printf "old\\ny\\nnew\\ny\\n\\n\\n" | "$0" >&-', 0, True)]
    for line, status, converts in rows:
        shutil.rmtree(new)
        os.mkdir(new)
        try:
            run = subprocess.run(["/bin/sh", "-c", line, program], capture_output=True, cwd=tmp, timeout=120)
        except subprocess.TimeoutExpired:
            raise Failure(f"{line}: the program did not end") from None
        expect(run.returncode == status, f"{line}: exit status {run.returncode}, expected {status}: {run.stderr!r}")
        expect(snapshot(old) == source, f"{line}: a file of the 1.03 game changed")
        written = os.path.getsize(os.path.join(new, "SLUSER.DAT")) if converts else 0
        expect(written == (GAME.written["SLUSER.DAT"].size if converts else 0), f"{line}: SLUSER.DAT not as expected")
        if status == 75:
            expect(os.listdir(new) == [], f"{line}: refused, yet {os.listdir(new)} made")
            expect(run.stderr.decode() == "slconvert: standard output: closed when the program started: "
                   "the report would be lost (error 75)\n", f"{line}: said {run.stderr!r}")


def whole_report(program, tmp, seed):
    """Writes a damaged demo game into old and returns the report of its
    whole conversion (into a directory of its own)."""
    build_demo_game(os.path.join(tmp, "old"), "--seed", seed, "--damage", "30")
    os.mkdir(os.path.join(tmp, "whole"))
    run_cli(program, tmp, "-q", "--report=whole.tsv", "old", "whole")
    return text_file(os.path.join(tmp, "whole.tsv"))


@case("linux")
def case_cli_stopped_by_signal(program, tmp):
    """SIGTERM or SIGINT in the middle of a run from the command line stops
    it at its next file operation, as a failure with 128 + the signal's
    number: the report holds the lines found so far, the 2.05 directory is
    put back as it was before the run, standard error says that the run
    stopped and why and that the directory was restored, and the 1.03 game
    is as it was. strace holds the converter as it stores the configuration
    record (at the end of the settings phase) while the signal is sent; the
    run stops at the first read of the player phase."""
    old, new = make_game(tmp)
    whole = whole_report(program, tmp, "37").split("\n")
    source = snapshot(old)
    for number, name in [(signal.SIGTERM, "SIGTERM"), (signal.SIGINT, "SIGINT")]:
        shutil.rmtree(new)
        os.mkdir(new)
        report = os.path.join(tmp, "stopped.tsv")
        tracer, pid = held_at_record_write([program, f"--report={report}", "old", "new"], tmp,
                                           os.path.join(new, "SLCFIG.DAT"))
        try:
            os.kill(pid, number)
            os.kill(pid, signal.SIGCONT)
            status = tracer.wait(timeout=120)
            err = text_lines(tracer.stderr.read().decode(errors="replace"))
        finally:
            if tracer.poll() is None:
                tracer.kill()
                tracer.wait()
        expect(status == 128 + number, f"{name}: exit status {status}\n{err}")
        stopped = f"slconvert: stopped by {name} (error {128 + number})"
        restored = "slconvert: new: restored as it was before this run"
        expect(err == "\n".join(FINISHED_PHASES[:1] + [stopped, restored, ""]), f"{name}: standard error:\n{err}")
        lines = text_file(report).split("\n")
        # The lines of the settings phase, none of the players: a beginning
        # of the whole run's report, ended as a report is.
        expect(lines[-1] == "" and lines[:-1] == whole[:len(lines) - 1], f"{name}: not the whole report's first lines")
        settings = [line for line in lines if line.startswith("SLCFIG.DAT\t")]
        expect(settings and len(settings) == sum(line.startswith("SLCFIG.DAT\t") for line in whole)
               and len(lines) - 2 == len(settings),
               f"{name}: the report's lines are not those found so far: {len(lines)}")
        # Everything the run created is gone again, its backup too.
        expect(os.listdir(new) == [], f"{name}: the 2.05 directory holds {os.listdir(new)}")
        expect(snapshot(old) == source, f"{name}: a file of the 1.03 game changed")


@case("wine")
def case_cli_interrupt(program, tmp):
    """Ctrl-C in the middle of a run from the command line (the console's
    control event) stops it at its next file operation with status 130: the
    report holds every line found before the stop (here all of them: the
    stop comes in the copy of a 1 GiB ALIENS.DAT, after the last phase), the
    2.05 directory is put back as it was, and the terminal says that the run
    stopped and why, and that the directory was restored."""
    old, new = make_game(tmp)
    whole = whole_report(program, tmp, "38")
    aliens = os.path.join(old, "ALIENS.DAT")
    os.truncate(aliens, 1 << 30)
    copied = os.path.join(new, "ALIENS.DAT")
    term = Terminal(program, ["-q", "--report=stopped.tsv", "old", "new"], tmp)
    # The copy takes seconds: Ctrl-C comes long before its end.
    term.wait_for("the copy of ALIENS.DAT", lambda: os.path.exists(copied) and os.path.getsize(copied) > 0,
                  timeout=240)
    expect(os.path.getsize(copied) < 1 << 28, "the copy was too far on to be stopped in time")
    term.send("\x03")
    status = term.finish(timeout=240)
    expect(status == 130, f"exit status {status}\n{term.dump()}")
    expect(os.listdir(new) == [], f"the 2.05 directory holds {os.listdir(new)}")
    # After the console's own echo of the key, ^C.
    stopped = "slconvert: stopped by Ctrl-C (error 130)"
    expect(any(term.row(r).removeprefix("^C") == stopped for r in range(1, term.screen.lines + 1)),
           f"no {stopped!r}\n{term.dump()}")
    restored = "slconvert: new: restored as it was before this run"
    expect(any(term.row(r) == restored for r in range(1, term.screen.lines + 1)), f"no {restored!r}\n{term.dump()}")
    expect(text_file(os.path.join(tmp, "stopped.tsv")) == whole, "the report is not that of every phase")


@case("linux", "wine")
def case_cli_control_bytes(program, tmp):
    """Control bytes of a path or an option reach standard error escaped
    (\\e, \\a, \\xHH), in a failure's line, a misuse's and the summary's,
    so that a name cannot retitle or clear the terminal; bytes of a UTF-8
    name stay as they are (on Linux, where an argument is its bytes)."""
    old, _ = make_game(tmp)
    build_demo_game(old, "--seed", "40")
    retitles, shown = "/x\x1b]0;T\x07\x1b[2J", "/x\\e]0;T\\a\\e[2J"
    # The arguments, the exit status and how standard error starts.
    rows = [([retitles, "new"], None, "slconvert: " + shown),
            (["--bel\x07", "old", "new"], 2, "slconvert: unknown option '--bel\\a'\n")]
    if not under_wine():
        target = "n\x1b[2Jew\u00e9"
        os.mkdir(os.path.join(tmp, target))
        rows += [(["caf\u00e9\x7f", "new"], None, "slconvert: caf\u00e9\\x7F"),
                 (["-n", "old", target], 0, "converted old into n\\e[2Jew\u00e9 in memory")]
    for args, status, start in rows:
        got, _, err = run_piped([program, *args], tmp, None, timeout=120)
        expect(got == status if status is not None else got in (64, 76), f"{args!r}: exit status {got}: {err!r}")
        expect(not re.search("[\x00-\x09\x0b-\x1f\x7f]", err), f"{args!r}: a control byte: {err!r}")
        expect(start in err if status == 0 else err.startswith(start), f"{args!r}: standard error {err!r}")
