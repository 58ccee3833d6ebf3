"""Undoing conversions: the backup a conversion keeps in the 2.05 directory,
slconvert --restore NEW_DIR putting the directory back one conversion at a
time, a command-line run on a full disk leaving the directory as it was,
and runs and restores killed at many points and run again."""

import os
import random
import re
import shutil
import signal
import time

from harness import (
    BACKUP_START, GAME, PAGE, Skip, backup_folders, build_demo_game, can_mount_tmpfs, case, check_same_day,
    convert_with_pipes, expect, make_game, pages, pattern, prefill_target, read_all, read_bytes, run_cli, run_piped,
    separator, stopped_by, traced_env, tree_changes, tree_state, under_wine)


def contents(directory):
    """What a run or a restore must leave as it was in a 2.05 directory tree,
    its backup folders among it: every entry with its kind and mode, and for
    a file its size, its modification time and its bytes. (A directory's own
    time is left out: making and removing a backup folder changes it.) The
    Windows build keeps a time as Windows does, in 100 ns: a file the test
    wrote here with a finer time gets that time back to 100 ns."""
    grain = 100 if under_wine() else 1
    return {name: (mode, None if mode & 0o040000 else size, None if mode & 0o040000 else mtime // grain, content)
            for name, (mode, size, mtime, content) in tree_state(directory).items()}


def check_unchanged(before, directory, what):
    after = contents(directory)
    expect(after == before, f"{what}: the 2.05 directory changed: {tree_changes(before, after)}")


def record_of(new, folder):
    """The text of a backup's record."""
    return read_bytes(os.path.join(new, folder, "MANIFEST.TXT")).decode()


def made_of(new, folder):
    """When the run of a backup began, as its record says."""
    return re.search(r"^made (.*)$", record_of(new, folder), re.M).group(1)


def play(new, seed):
    """What a week of play does to the 2.05 game: players, sectors and
    planets written, a file grown."""
    for name, records in (("SLUSER.DAT", 152), ("SLSECT.DAT", 1001), ("SLPLAN.DAT", 160)):
        with open(os.path.join(new, name), "wb") as f:
            f.write(pattern(GAME.written[name].length, records, seed))


def restored_lines(err, new, made):
    lines = err.split("\n")
    expect(lines[0] == f"Restored {new} as it was before the conversion of {made}:" and lines[-1] == "",
           f"restore said:\n{err}")
    expect(re.fullmatch(re.escape(f"Removed the backup folder {new}{separator()}") +
                        r"slconvert-backup-\d{8}-\d{6}(-\d+)?\.", lines[-2]), f"restore said:\n{err}")
    return {line.split()[0]: line.split(None, 1)[1] for line in lines[1:-2]}


@case("linux", "wine")
def case_undo_played_game(program, tmp):
    """Convert, play the 2.05 game, convert again (a script left in place):
    --restore brings the played game back byte for byte, a second restore
    the directory before the first conversion, and a third finds no backup.
    A conversion by the dialog is undone alike."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "40", "--damage", "20")
    prefill_target(new)
    first = contents(new)
    old_before = tree_state(old)
    day = time.localtime()[:3]
    run_cli(program, tmp, "-q", "old", "new")
    converted = read_all(new)
    (folder,) = backup_folders(new)
    made = made_of(new, folder)
    expect(re.search(r"^state finished$", record_of(new, folder), re.M), f"record:\n{record_of(new, folder)}")
    play(new, 3)
    played = contents(new)
    run_cli(program, tmp, "-q", "old", "new")
    folders = backup_folders(new)
    expect(len(folders) == 2 and folder in folders, f"backups: {folders}")
    (second,) = set(folders) - {folder}
    second_made = made_of(new, second)

    _, err = run_cli(program, tmp, "--restore", "new")
    said = restored_lines(err, "new", second_made)
    expect(all(what.startswith("put back (") for what in said.values()), f"restore said: {said}")
    check_unchanged(played, new, "the first restore")
    expect(backup_folders(new) == [folder], f"backups: {backup_folders(new)}")
    _, err = run_cli(program, tmp, "--restore", "new")
    said = restored_lines(err, "new", made)
    expect(said["SLSHIP.DAT"] == "removed (the conversion created it)" and
           said["SLSECT.DAT"] == f"put back ({1002 * GAME.written['SLSECT.DAT'].length} bytes)",
           f"restore said: {said}")
    check_unchanged(first, new, "the second restore")
    _, err = run_cli(program, tmp, "--restore", "new", status=76)
    expect(err == "slconvert: new: no backup in this directory (error 76)\n", f"standard error {err!r}")

    # The dialog's conversion, undone.
    convert_with_pipes(program, tmp, "old", "new", make=False)
    check_same_day(day)
    expect(read_all(new) == converted, "the dialog wrote other bytes")
    run_cli(program, tmp, "-q", "--restore", "new")
    check_unchanged(first, new, "the restore of the dialog's conversion")
    after = tree_state(old)
    expect(after == old_before, f"the 1.03 directory changed: {tree_changes(old_before, after)}")


# The least length of a byte copy's destination that the backup moves in
# whole instead of copying it (kMoveAtLeast).
MOVED_AT_LEAST = 16 << 20


def staged_game(tmp, seed, large=False):
    """A 1.03 game in old, and in staged the 2.05 files an earlier 2.05 game
    left, shorter than a conversion makes them, but for ALIENS.DAT, which is
    longer than the 1.03 one, and large enough to be moved into the backup
    when large is set; returns old, new (empty) and staged."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", str(seed))
    staged = os.path.join(tmp, "staged")
    os.mkdir(staged)
    prefill_target(staged)
    if large:
        with open(os.path.join(staged, "ALIENS.DAT"), "wb") as f:
            f.write(random.Random(seed).randbytes(MOVED_AT_LEAST + 4096))
    return old, new, staged


def reset(new, staged):
    """The 2.05 directory as staged holds it."""
    shutil.rmtree(new)
    shutil.copytree(staged, new, symlinks=True)


def file_pages(directory):
    return sum(pages(os.path.getsize(os.path.join(root, name)))
               for root, _, files in os.walk(directory) for name in files)


@case("linux", "wine")
def case_undo_full_disk(program, tmp):
    """A run from the command line onto a full disk (a tmpfs of its own) that
    fails after its first change puts the 2.05 directory back and says so;
    one that has no room for its backup fails before any change. Either way
    the 2.05 tree is as before the run, no backup folder left, the status
    that of the full disk."""
    reason = can_mount_tmpfs(tmp)
    if reason:
        raise Skip(reason)
    old, new, staged = staged_game(tmp, 41)
    # The directory itself is the tmpfs's root, of the mount's own mode.
    before = contents(staged)
    del before["."]
    kept = os.path.join(tmp, "kept")
    # The 2.05 game is put on the tmpfs, converted, and copied out again
    # before the mount goes away.
    script = ('mount -t tmpfs -o size="$3" tmpfs "$1" || exit 99; cp -a "$4"/. "$1"; "$2" old "$1"; s=$?; '
              'cp -a "$1"/. "$5"; exit $s')
    room = file_pages(staged)
    # Room for the files, their copies, the record and a few pages: the run
    # fails as the player records grow. Then room for half of the copies.
    for size, restores in ((2 * room + 4, True), (room + room // 2, False)):
        shutil.rmtree(kept, ignore_errors=True)
        os.mkdir(kept)
        status, out, err = run_piped(["unshare", "-m", "sh", "-c", script, "sh", new, program,
                                      str(size * PAGE), staged, kept], tmp, None, timeout=240)
        expect(status == 61, f"{size} pages: exit status {status}\n{err}")
        after = contents(kept)
        del after["."]
        expect(after == before, f"{size} pages: the 2.05 directory changed: {tree_changes(before, after)}")
        lines = [line for line in err.split("\n") if line.startswith("slconvert: ")]
        if restores:
            expect(len(lines) == 2 and lines[1] == f"slconvert: {new}: restored as it was before this run",
                   f"{size} pages: standard error\n{err}")
        else:
            expect(len(lines) == 1 and separator() + BACKUP_START in lines[0] and "(error 61)" in lines[0],
                   f"{size} pages, no room for the backup: standard error\n{err}")




# The system calls of the file system that change a directory or a file; a
# run or a restore is killed at one of them.
CHANGING_CALLS = ("openat", "pwrite64", "ftruncate", "fdatasync", "fsync", "mkdirat", "unlinkat", "renameat")


def calls_of(command, cwd):
    """How many times the command makes each of CHANGING_CALLS."""
    log = os.path.join(cwd, "calls.log")
    status, _, err = run_piped(["strace", "-f", "-qq", "-o", log, "-e", "trace=" + ",".join(CHANGING_CALLS),
                                *command], cwd, None, timeout=240, env=traced_env())
    expect(status == 0, f"{command}: exit status {status}\n{err}")
    counts = {}
    with open(log) as f:
        for line in f:
            match = re.match(r"\d+ +(\w+)\(", line)
            if match:
                counts[match.group(1)] = counts.get(match.group(1), 0) + 1
    os.remove(log)
    return counts


def kill_points(counts, rng, random_per_call=3):
    """Where to kill: every call of the rarer kinds (those that make the
    backup, its record and the directory durable), and some calls of the
    others, picked at random."""
    points = []
    for call, count in sorted(counts.items()):
        if count <= 12:
            points += [(call, n) for n in range(1, count + 1)]
        else:
            points += [(call, n) for n in sorted(rng.sample(range(1, count + 1), random_per_call))]
    return points


def killed_at_points(program, tmp, args, new, staged):
    """Runs the program with args, killed (SIGKILL) at each of kill_points
    in turn, the 2.05 directory new reset to staged before each; yields the
    point, named, after each run."""
    seed = random.randrange(1 << 30)
    rng = random.Random(seed)
    reset(new, staged)
    for call, when in kill_points(calls_of([program, *args], tmp), rng):
        reset(new, staged)
        point = f"killed at {call} {when} (seed {seed})"
        status, _, err = run_piped(stopped_by(program, "SIGKILL", call, when) + args, tmp, None, timeout=240,
                                   env=traced_env())
        expect(status in (-signal.SIGKILL, 128 + signal.SIGKILL), f"{point}: status {status}\n{err}")
        yield point


@case("linux")
def case_undo_killed_runs(program, tmp):
    """A conversion killed (SIGKILL) at one call of the file system and run
    again gives the very bytes of one clean run; --restore then gives the
    2.05 directory before the first, killed run. (A killed run that had ended
    well but for its exit left the directory holding the conversion, which
    the run again then leaves as it is.)"""
    if shutil.which("strace") is None:
        raise Skip("strace is not installed; it kills the runs at their calls")
    old, new, staged = staged_game(tmp, 42, large=True)
    before = contents(staged)
    old_before = tree_state(old)
    day = time.localtime()[:3]
    reset(new, staged)
    run_cli(program, tmp, "-q", "old", "new")
    clean = read_all(new)
    (folder,) = backup_folders(new)
    moved = f"moved {MOVED_AT_LEAST + 4096} ALIENS.DAT"
    expect(moved in record_of(new, folder).split("\n"), f"not {moved}:\n{record_of(new, folder)}")
    for point in killed_at_points(program, tmp, ["-q", "old", "new"], new, staged):
        finished = any(re.search(r"^state finished$", record_of(new, folder), re.M)
                       for folder in backup_folders(new)
                       if os.path.exists(os.path.join(new, folder, "MANIFEST.TXT")))
        run_cli(program, tmp, "-q", "old", "new")
        check_same_day(day)
        expect(read_all(new) == clean, f"{point}: run again, not the bytes of one clean run")
        if finished:
            expect(len(backup_folders(new)) == 1, f"{point}: the killed run had ended; the next made a backup")
        run_cli(program, tmp, "-q", "--restore", "new")
        check_unchanged(before, new, f"{point}: restored")
        expect(tree_state(old) == old_before, f"{point}: the 1.03 directory changed")


@case("linux")
def case_undo_killed_restore(program, tmp):
    """A restore killed at one call of the file system and run again (unless
    it had got as far as removing its backup's folder) leaves the directory
    as one clean restore does."""
    if shutil.which("strace") is None:
        raise Skip("strace is not installed; it kills the restores at their calls")
    old, new, staged = staged_game(tmp, 43, large=True)
    reset(new, staged)
    run_cli(program, tmp, "-q", "old", "new")
    play(new, 5)
    played = contents(new)
    (first,) = backup_folders(new)
    run_cli(program, tmp, "-q", "old", "new")
    (second,) = set(backup_folders(new)) - {first}
    converted = os.path.join(tmp, "converted")
    shutil.copytree(new, converted, symlinks=True)
    for point in killed_at_points(program, tmp, ["-q", "--restore", "new"], new, converted):
        if os.path.exists(os.path.join(new, second)):
            run_cli(program, tmp, "-q", "--restore", "new")
        check_unchanged(played, new, point)
