"""Windows alone, under Wine: a file of either game that another program
holds open, a 1.03 game on a read-only mount, the report's failures in
Windows' words, the Windows build's conversion and dry-run report byte for
byte those of the Linux build, the date of a TZ that names a zone, answers
saved with a byte order mark, a drive alone as a directory; a backup that
another program holds, a 2.05 file with the read-only attribute, and a 2.05
directory whose backup's paths are longer than MAX_PATH."""

import datetime
import os
import re
import shutil
import subprocess
import time
import zoneinfo

from harness import (
    BACKUP_START, COMPLETION, GAME, TARGET_USER, Failure, Skip, Terminal, answer_first, answer_second, backup_folders,
    build_demo_game, can_mount_tmpfs, case, check_error_after_end, check_same_day, convert_in_terminal,
    convert_with_pipes, expect, given, in_directory, make_game, pattern, plain_lines, prefill_target, read_all, run_cli,
    run_piped, tree_changes, tree_state)


def held_by_another_program(path, share="read"):
    """hold_file holding path (a file or a directory) open for reading and
    writing, sharing only reading, as a program that writes it does, or
    sharing nothing (share "none"); ends when its input is closed."""
    if given.holder is None:
        raise Failure("no program to hold the file: give --holder=HOLD_FILE.exe")
    holder = subprocess.Popen([given.holder, path, share], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    ready = holder.stdout.readline()
    if ready.strip() != b"holding":
        holder.stdin.close()
        holder.wait(timeout=60)
        raise Failure(f"hold_file did not hold {path}: {ready!r}")
    return holder


def let_go(holder):
    holder.stdin.close()
    holder.wait(timeout=60)


def linux_program():
    """The Linux build's program, which the Windows build's bytes must equal."""
    if not given.linux_program or not os.access(given.linux_program, os.X_OK):
        raise Failure(f"no Linux build at {given.linux_program} to compare with: build the release preset first")
    return given.linux_program


@case("wine")
def case_sharing_violation(program, tmp):
    """A 2.05 file that another program holds open without sharing writes
    (a second process under the same Wine server): the run ends with
    "Error #  70  Noted" and status 70 before it creates or writes anything."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "27")
    held = os.path.join(new, "SLUSER.DAT")
    with open(held, "wb") as f:
        f.write(pattern(TARGET_USER.length, 2, 8))
    before = tree_state(tmp)
    holder = held_by_another_program(held)
    try:
        term = Terminal(program, [], tmp)
        answer_first(term, "old", "OLD")
        answer_second(term, "new", "NEW")
        status = term.finish()
    finally:
        let_go(holder)
    expect(status == 70, f"exit status {status}")
    check_error_after_end(term, 70, in_directory("new", "SLUSER.DAT"))
    expect(tree_state(tmp) == before, f"changed {tree_changes(before, tree_state(tmp))}")


@case("wine")
def case_same_as_linux(program, tmp):
    """slconvert.exe converts a (damaged) demo game into 2.05 files that an
    earlier game left, in the dialog, from piped answers and from the command
    line, to the very bytes that the Linux build writes; its dry run reports
    the very values that the Linux build's does."""
    linux = linux_program()
    old = os.path.join(tmp, "old")
    build_demo_game(old, "--seed", "28", "--damage", "20")
    day = time.localtime()[:3]
    for new in ("linux", "piped", "dialog", "cli"):
        os.mkdir(os.path.join(tmp, new))
        prefill_target(os.path.join(tmp, new))
    linux_report = subprocess.run([linux, "-q", "-n", "old", "linux"], capture_output=True, cwd=tmp, timeout=120)
    expect(linux_report.returncode == 0, f"the Linux build's dry run: {linux_report.stderr!r}")
    report, _ = run_cli(program, tmp, "-q", "-n", "old", "cli")
    expect(report == linux_report.stdout.decode(), f"the dry run's report differs from the Linux build's:\n{report}")
    expect(len(report.split("\n")) > 3, f"the damaged game's report holds no repair:\n{report}")
    convert_with_pipes(linux, tmp, "old", "linux", make=False, windows=False)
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


@case("wine")
def case_named_time_zone(program, tmp):
    """TZ naming a zone as on Linux, Pacific/Kiritimati (14 hours east of
    UTC) or Etc/GMT+12 (12 hours west), which the C runtime reads as UTC: the
    date is the system's local one, which Wine takes from TZ, so that
    slconvert.exe writes the day stamps the Linux build writes under that TZ
    and names its backup folder after the zone's date. The zones are 26
    hours apart: at any time of day one of them has another date than UTC,
    and their day stamps differ."""
    linux = linux_program()
    build_demo_game(os.path.join(tmp, "old"), "--seed", "46")
    written = {}
    for zone in ("Pacific/Kiritimati", "Etc/GMT+12"):
        day = datetime.datetime.now(zoneinfo.ZoneInfo(zone)).strftime("%Y%m%d")
        for build, command in (("linux", linux), ("windows", program)):
            new = f"{build}-{zone.replace('/', '-')}"
            os.mkdir(os.path.join(tmp, new))
            status, _, err = run_piped([command, "-q", "old", new], tmp, None, timeout=240,
                                       windows=build == "windows", env=dict(os.environ, TZ=zone))
            expect(status == 0, f"{build}, TZ={zone}: exit status {status}\n{err}")
            written[build, zone] = read_all(os.path.join(tmp, new))
            folders = backup_folders(os.path.join(tmp, new))
            expect(len(folders) == 1 and folders[0].startswith(f"{BACKUP_START}{day}-"),
                   f"{build}, TZ={zone}: backup folders {folders}, not of {day}")
        if datetime.datetime.now(zoneinfo.ZoneInfo(zone)).strftime("%Y%m%d") != day:
            raise Skip("the date changed between the runs compared")
        got, want = written["windows", zone], written["linux", zone]
        differ = sorted(name for name in set(got) | set(want) if got.get(name) != want.get(name))
        expect(not differ, f"TZ={zone}: {differ} differ from the Linux build's")
    expect(written["linux", "Pacific/Kiritimati"] != written["linux", "Etc/GMT+12"],
           "the day stamps of zones 26 hours apart are alike")


@case("wine")
def case_answers_with_a_byte_order_mark(program, tmp):
    """Answers saved by Notepad (UTF-8 with its byte order mark) and by
    PowerShell 5's ">" (UTF-16LE with its mark), lines ended by CR LF, given
    as `slconvert < answers.txt`: the mark is no part of the first answer,
    the UTF-16 is read as the characters it holds (a 2.05 directory named
    with an accented letter), and the conversion writes the bytes of one from
    plain answers."""
    old = os.path.join(tmp, "old")
    build_demo_game(old, "--seed", "47")
    day = time.localtime()[:3]
    convert_with_pipes(program, tmp, "old", "ref")
    for new, encoded in [("utf8-\u00e9t\u00e9", lambda text: text.encode("utf-8-sig")),
                         ("utf16-\u00e9t\u00e9", lambda text: "\ufeff".encode("utf-16-le") + text.encode("utf-16-le"))]:
        os.mkdir(os.path.join(tmp, new))
        answers = os.path.join(tmp, f"{new}.txt")
        with open(answers, "wb") as f:
            f.write(encoded(f"old\r\ny\r\n{new}\r\ny\r\n\r\n\r\n"))
        with open(answers, "rb") as f:
            run = subprocess.run([program], stdin=f, capture_output=True, cwd=tmp, timeout=240)
        out, err = plain_lines(run.stdout), plain_lines(run.stderr)
        expect(run.returncode == 0 and COMPLETION in out, f"{new}: exit status {run.returncode}\n{out}\n{err}")
        check_same_day(day)
        expect(read_all(os.path.join(tmp, new)) == read_all(os.path.join(tmp, "ref")),
               f"{new}: not the bytes of a conversion from plain answers")


def windows_path(path):
    """The Windows name of a path: Wine's drive Z: is the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


@case("wine")
def case_bare_drive(program, tmp):
    """A drive alone as a directory, "Z:" with the program's current
    directory on it: that directory, not the drive's root (which under Wine
    is the Linux root). As NEW_DIR: a dry run names it as where the backup
    would go (before any run that could write into the root), the conversion
    writes there and names its backup there, and --restore Z: puts it back.
    As OLD_DIR, on the command line and in the dialog: the game there
    converts."""
    old, new = os.path.join(tmp, "old"), os.path.join(tmp, "new")
    build_demo_game(old, "--seed", "48")
    os.mkdir(new)
    day = time.localtime()[:3]
    os.mkdir(os.path.join(tmp, "ref"))
    run_cli(program, tmp, "-q", "old", "ref")
    ref = read_all(os.path.join(tmp, "ref"))
    status, _, err = run_piped([program, "-n", windows_path(old), "Z:"], new, None, timeout=240)
    expect(status == 0 and windows_path(new) in err, f"the dry run into Z: in new: exit status {status}\n{err}")
    status, _, err = run_piped([program, windows_path(old), "Z:"], new, None, timeout=240)
    expect(status == 0, f"into Z: in new: exit status {status}\n{err}")
    expect(f"{windows_path(new)}\\{BACKUP_START}" in err, f"into Z: in new: the backup is named elsewhere\n{err}")
    check_same_day(day)
    expect(read_all(new) == ref and len(backup_folders(new)) == 1, f"into Z: in new: {sorted(os.listdir(new))}")
    status, _, err = run_piped([program, "-q", "--restore", "Z:"], new, None, timeout=240)
    expect(status == 0 and os.listdir(new) == [], f"--restore Z: in new: exit status {status}, left "
                                                  f"{sorted(os.listdir(new))}\n{err}")
    for way in ("cli", "dialog"):
        os.mkdir(os.path.join(tmp, way))
        target = windows_path(os.path.join(tmp, way))
        if way == "cli":
            status, out, err = run_piped([program, "-q", "Z:", target], old, None, timeout=240)
        else:
            status, out, err = run_piped([program], old, f"Z:\ny\n{target}\ny\n\n\n".encode(), timeout=240)
            expect(COMPLETION in out, f"from Z: in old, in the dialog:\n{out}")
        expect(status == 0, f"from Z: in old, {way}: exit status {status}\n{err}")
        check_same_day(day)
        expect(read_all(os.path.join(tmp, way)) == ref, f"from Z: in old, {way}: not the bytes of a run from old")


@case("wine")
def case_old_file_held(program, tmp):
    """Every 1.03 file is opened for reading only, sharing only reading: one
    that another program holds open for writing ends the run with 70, "in use
    by another program", before any 2.05 file is created or written."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "44")
    prefill_target(new)
    before = tree_state(tmp)
    for name in ("SHIPFILE.DAT", "SLCORP.DAT"):
        holder = held_by_another_program(os.path.join(old, name))
        try:
            _, err = run_cli(program, tmp, "-q", "old", "new", status=70)
        finally:
            let_go(holder)
        expect(err == f"slconvert: old\\{name}: in use by another program (error 70)\n", f"{name}: {err!r}")
        expect(tree_state(tmp) == before, f"{name}: changed {tree_changes(before, tree_state(tmp))}")


@case("wine")
def case_read_only_mount_and_words(program, tmp):
    """A 1.03 game on a read-only mount, two of its files missing, converts
    to the very bytes of a writable one, and stays as it was; the report's
    failures are told in Windows' words."""
    reason = can_mount_tmpfs(tmp)
    if reason:
        raise Skip(reason)
    old = os.path.join(tmp, "old")
    build_demo_game(old, "--seed", "45")
    for name in ("TRAVELS.DAT", "SLCORP.DAT"):
        os.remove(os.path.join(old, name))
    shutil.copytree(old, os.path.join(tmp, "copy"))
    for new in ("ref", "mounted", "ro"):
        os.mkdir(os.path.join(tmp, new))
    run_cli(program, tmp, "-q", "copy", "ref")
    before = tree_state(old)
    script = ('for d in "$1" "$2"; do mount --bind "$d" "$d" && mount -o remount,bind,ro "$d" || exit 99; done; '
              'shift 2; exec "$@"')
    read_only = ["unshare", "-m", "sh", "-c", script, "sh", old, os.path.join(tmp, "ro"), program]
    status, _, err = run_piped(read_only + ["-q", "old", "mounted"], tmp, None, timeout=240)
    expect(status == 0, f"from a read-only mount: exit status {status}\n{err}")
    expect(read_all(os.path.join(tmp, "mounted")) == read_all(os.path.join(tmp, "ref")),
           "from a read-only mount: not the bytes of a writable one")
    expect(tree_state(old) == before, f"the 1.03 directory changed: {tree_changes(before, tree_state(old))}")
    # The report where it cannot be made: Windows' words, as for the games' files.
    for report, status, said in [("nowhere\\rep.tsv", 76, "slconvert: nowhere\\: Path not found (error 76)"),
                                 ("ro\\rep.tsv", 75, "slconvert: ro\\rep.tsv: Access denied (error 75)")]:
        got, _, err = run_piped(read_only + ["-q", f"--report={report}", "copy", "ref"], tmp, None, timeout=240)
        expect(got == status and err == said + "\n", f"--report={report}: exit status {got}, {err!r}")


def without_times(state):
    """A tree_state without the modification times: Wine keeps a file's time
    to the 100 ns of a FILETIME, so that one put back by a restore may differ
    from the Linux time it had in the last digits."""
    return {name: (mode, size, content) for name, (mode, size, _, content) in state.items()}


@case("wine")
def case_restore_held_by_another_program(program, tmp):
    """--restore while another program holds the backup's record, one of its
    copies or the backup folder itself, sharing only reading (so that it
    cannot be removed) or nothing: status 70 naming what is held, "in use
    by another program", before anything is put back, the 2.05 directory and
    its backup as they were; once the program lets go, the restore puts the
    directory back as it was before the conversion."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "49")
    prefill_target(new)
    first = without_times(tree_state(new))
    run_cli(program, tmp, "-q", "old", "new")
    (folder,) = backup_folders(new)
    converted = tree_state(new)
    backup = in_directory("new", folder)
    for held, share in [("MANIFEST.TXT", "read"), ("MANIFEST.TXT", "none"), ("SLUSER.DAT", "read"),
                        ("", "read"), ("", "none")]:
        what = f"{held or 'the folder'} held sharing {share}"
        holder = held_by_another_program(os.path.join(new, folder, held) if held else os.path.join(new, folder),
                                         share)
        try:
            _, err = run_cli(program, tmp, "--restore", "new", status=70)
        finally:
            let_go(holder)
        subject = in_directory(backup, held) if held else backup
        expect(err == f"slconvert: {subject}: in use by another program (error 70)\n", f"{what}: {err!r}")
        expect(tree_state(new) == converted, f"{what}: changed {tree_changes(converted, tree_state(new))}")
    run_cli(program, tmp, "-q", "--restore", "new")
    after = without_times(tree_state(new))
    expect(after == first, f"restored: {tree_changes(first, after)}")


@case("wine")
def case_read_only_attribute(program, tmp):
    """A 2.05 file with the read-only attribute (which Wine gives a file
    that no one may write), also for a run as root, whom Linux lets write
    it: a conversion from the command line fails with 75 naming the file,
    "read-only", before anything is created (no backup folder, no file);
    --restore of a backup that must write such a file likewise, changing
    nothing, and puts the directory back once the attribute is cleared."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "50")
    prefill_target(new)
    before = tree_state(tmp)
    user = os.path.join(new, "SLUSER.DAT")
    os.chmod(user, 0o444)
    _, err = run_cli(program, tmp, "-q", "old", "new", status=75)
    expect(err == f"slconvert: {in_directory('new', 'SLUSER.DAT')}: read-only (error 75)\n", f"{err!r}")
    os.chmod(user, 0o644)
    expect(tree_state(tmp) == before, f"the conversion changed {tree_changes(before, tree_state(tmp))}")

    first = without_times(tree_state(new))
    run_cli(program, tmp, "-q", "old", "new")
    sectors = os.path.join(new, "SLSECT.DAT")
    os.chmod(sectors, 0o444)
    converted = tree_state(new)
    _, err = run_cli(program, tmp, "-q", "--restore", "new", status=75)
    expect(err == f"slconvert: {in_directory('new', 'SLSECT.DAT')}: read-only (error 75)\n", f"{err!r}")
    expect(tree_state(new) == converted, f"the restore changed {tree_changes(converted, tree_state(new))}")
    os.chmod(sectors, 0o644)
    run_cli(program, tmp, "-q", "--restore", "new")
    after = without_times(tree_state(new))
    expect(after == first, f"restored: {tree_changes(first, after)}")


@case("wine")
def case_backup_beyond_max_path(program, tmp):
    """A 2.05 directory of 214 and of 246 characters, whose game files' paths
    are shorter than MAX_PATH (260) but whose backup's (its folder and
    MANIFEST.NEW add 46) are not: the conversion writes the bytes of one
    into a short directory and keeps its backup there, and --restore puts
    the directory back as it was. One of 250, whose game files' paths are
    too long: 64 before anything is created."""
    old = os.path.join(tmp, "old")
    build_demo_game(old, "--seed", "51")
    os.mkdir(os.path.join(tmp, "ref"))
    prefill_target(os.path.join(tmp, "ref"))
    first = without_times(tree_state(os.path.join(tmp, "ref")))
    run_cli(program, tmp, "-q", "old", "ref")
    ref = read_all(os.path.join(tmp, "ref"))
    for length in (214, 246):
        name = "N" * (length - len(windows_path(tmp)) - 1)
        new = os.path.join(tmp, name)
        expect(len(windows_path(new)) == length and len(name) < 256, f"{length}: {windows_path(new)}")
        os.mkdir(new)
        prefill_target(new)
        run_cli(program, tmp, "-q", "old", windows_path(new))
        (folder,) = backup_folders(new)
        record = windows_path(os.path.join(new, folder, "MANIFEST.TXT"))
        expect(len(record) >= 260, f"{length}: {record} is shorter than MAX_PATH")
        expect(read_all(new) == ref, f"{length}: not the bytes of a conversion into a short directory")
        run_cli(program, tmp, "-q", "--restore", windows_path(new))
        after = without_times(tree_state(new))
        expect(after == first, f"{length}: restored: {tree_changes(first, after)}")
    new = os.path.join(tmp, "L" * (250 - len(windows_path(tmp)) - 1))
    os.mkdir(new)
    prefill_target(new)
    before = tree_state(new)
    _, err = run_cli(program, tmp, "-q", "old", windows_path(new), status=64)
    expect(err.startswith(f"slconvert: {windows_path(new)}\\") and err.endswith(" (error 64)\n"), f"250: {err!r}")
    expect(tree_state(new) == before, f"250: changed {tree_changes(before, tree_state(new))}")


@case("wine")
def case_links_in_the_backups(program, tmp):
    """Unix links where a backup is looked for, which Wine opens as what they
    lead to: a link named like a backup folder to the 1.03 directory, or to
    the 2.05 directory itself, is no backup of the program's, named on
    standard error and left as it is by a conversion and by --restore. A
    link as the record's draft in a backup, which Wine would remove by
    removing what it leads to (where Windows removes a link itself): the
    restore refuses it, 75, before anything is put back, and restores once
    the link has gone. Nothing of either game or outside is lost."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "52")
    prefill_target(new)
    outside = os.path.join(tmp, "outside.txt")
    with open(outside, "wb") as f:
        f.write(b"the operator's own\n")
    links = {"slconvert-backup-20200101-000000": "../old", "slconvert-backup-20200101-000001": "."}
    for name, target in links.items():
        os.symlink(target, os.path.join(new, name))
    first = without_times(tree_state(new))
    old_before, outside_before = tree_state(old), tree_state(outside)
    left_alone = [f"slconvert: {in_directory('new', name)}: not a backup of this program's (a symbolic link); "
                  f"left as it is" for name in sorted(links)]
    _, err = run_cli(program, tmp, "-q", "old", "new")
    expect(err.split("\n")[:2] == left_alone, f"the conversion said:\n{err}")
    (folder,) = [name for name in backup_folders(new) if name not in links]
    draft = os.path.join(new, folder, "MANIFEST.NEW")
    os.symlink(outside, draft)
    converted = tree_state(new)
    _, err = run_cli(program, tmp, "-q", "--restore", "new", status=75)
    subject = in_directory(in_directory("new", folder), "MANIFEST.NEW")
    expect(err.split("\n")[2:] == [f"slconvert: {subject}: is a symbolic link (error 75)", ""],
           f"the restore said:\n{err}")
    expect(tree_state(new) == converted, f"the refused restore changed {tree_changes(converted, tree_state(new))}")
    expect(tree_state(outside) == outside_before, "the file outside changed")
    os.remove(draft)
    _, err = run_cli(program, tmp, "-q", "--restore", "new")
    expect(err.split("\n")[:2] == left_alone, f"the restore said:\n{err}")
    after = without_times(tree_state(new))
    expect(after == first, f"restored: {tree_changes(first, after)}")
    expect(tree_state(old) == old_before, f"the 1.03 directory changed: {tree_changes(old_before, tree_state(old))}")
    expect(tree_state(outside) == outside_before, "the file outside changed")


@case("wine")
def case_links_spelled_otherwise_in_case(program, tmp):
    """Unix links that Wine opens as what they lead to, spelled as the entry
    would be but for case: one in the 2.05 directory "NEW" leading to the
    1.03 file of its name in "new", and one leading to a file of the
    operator's in the same directory whose name differs only in case. Each
    takes the place of a file the conversion created: --restore refuses it,
    75, before anything is put back, and neither the 1.03 file nor the
    operator's is removed."""
    old, new = os.path.join(tmp, "new"), os.path.join(tmp, "NEW")
    os.mkdir(old)
    os.mkdir(new)
    build_demo_game(old, "--seed", "54")
    run_cli(program, tmp, "-q", "new", "NEW")
    aliens = os.path.join(new, "ALIENS.DAT")
    theirs = os.path.join(new, "aliens.dat")
    with open(theirs, "wb") as f:
        f.write(b"the operator's own\n")
    old_before = tree_state(old)
    for target in ("../new/ALIENS.DAT", "aliens.dat"):
        os.remove(aliens)
        os.symlink(target, aliens)
        converted = tree_state(new)
        _, err = run_cli(program, tmp, "-q", "--restore", "NEW", status=75)
        expect(err == f"slconvert: {in_directory('NEW', 'ALIENS.DAT')}: is a symbolic link now, where the "
                      "conversion created a file (error 75)\n", f"{target}: the restore said:\n{err}")
        expect(tree_state(new) == converted, f"{target}: the refused restore changed "
                                             f"{tree_changes(converted, tree_state(new))}")
        expect(tree_state(old) == old_before, f"{target}: the 1.03 directory changed: "
                                              f"{tree_changes(old_before, tree_state(old))}")


@case("wine")
def case_restore_on_a_read_only_mount(program, tmp):
    """--restore of a 2.05 directory on a read-only mount, whose backup must
    write the files it kept: 75 naming the first such file, in Windows'
    words ("Access denied", as Wine says of a read-only mount), before
    anything is put back, and not a list of files not yet restored; once
    the mount is writable the restore puts the directory back."""
    reason = can_mount_tmpfs(tmp)
    if reason:
        raise Skip(reason)
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "53")
    prefill_target(new)
    first = without_times(tree_state(new))
    run_cli(program, tmp, "-q", "old", "new")
    converted = tree_state(new)
    script = 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" || exit 99; shift; exec "$@"'
    status, _, err = run_piped(["unshare", "-m", "sh", "-c", script, "sh", new, program, "-q", "--restore", "new"],
                               tmp, None, timeout=240)
    lines = err.split("\n")
    expect(status == 75 and len(lines) == 2 and lines[1] == "" and
           re.fullmatch(re.escape("slconvert: new\\") + r"[A-Z]+\.DAT: Access denied \(error 75\)", lines[0]),
           f"exit status {status}\n{err}")
    expect(tree_state(new) == converted, f"changed {tree_changes(converted, tree_state(new))}")
    run_cli(program, tmp, "-q", "--restore", "new")
    after = without_times(tree_state(new))
    expect(after == first, f"restored: {tree_changes(first, after)}")
