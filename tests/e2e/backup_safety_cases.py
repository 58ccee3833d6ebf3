"""The way back that can never hurt, against real directories: links where
backup folders or their files stand, a report or a 2.05 directory named in a
backup, damaged older backups, a backup half removed, a read-only mount,
paths too long for whole paths, and what a backup keeps besides the bytes
(modes, times), the 1.03 files read without a trace."""

import os
import shutil
import stat
import subprocess
import time

from harness import (
    BACKUP_START, Skip, backup_folders, build_demo_game, can_mount_tmpfs, case, expect, in_directory, make_game,
    prefill_target, read_all, run_cli, run_piped, traced_env, tree_changes, tree_state)
from undo_cases import contents, play


def converted_once(program, tmp, seed):
    """A 1.03 game, a 2.05 directory converted from it once (its backup in
    it), played since, with a file of the operator's; and a directory
    elsewhere with files that nothing may change. Returns old, new, the
    backup folder's name and elsewhere."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", str(seed), "--damage", "10")
    prefill_target(new)
    with open(os.path.join(new, "NOTES.TXT"), "w") as f:
        f.write("the operator's own notes\n")
    run_cli(program, tmp, "-q", "old", "new")
    (folder,) = backup_folders(new)
    play(new, 7)
    elsewhere = os.path.join(tmp, "elsewhere")
    os.mkdir(elsewhere)
    with open(os.path.join(elsewhere, "data.txt"), "wb") as f:
        f.write(b"data outside both games\n" * 50)
    secret = os.path.join(elsewhere, "secret")
    with open(secret, "wb") as f:
        f.write(b"root only\n" * 20)
    os.chmod(secret, 0o600)
    return old, new, folder, elsewhere


def edit_record(new, folder, change):
    path = os.path.join(new, folder, "MANIFEST.TXT")
    with open(path) as f:
        text = f.read()
    with open(path, "w", newline="") as f:
        f.write(change(text))


@case("linux")
def case_undo_links(program, tmp):
    """Links where a backup folder, its record's draft, one of its copies or
    a 2.05 file stands: a conversion, a dry run and --restore each follow
    none of them, and change nothing outside the 2.05 directory nor of the
    operator's in it; a folder that is a link, or a backup with a copy that
    is one, is named and left alone."""
    older = BACKUP_START + "20200101-000000"

    def folder_link(target):
        return lambda new, folder: os.symlink(target, os.path.join(new, older))

    def draft_link(new, folder):
        os.symlink("../../elsewhere/data.txt", os.path.join(new, folder, "MANIFEST.NEW"))

    def copy_link(new, folder):
        copy = os.path.join(new, folder, "SLUSER.DAT")
        os.remove(copy)
        os.symlink("../../elsewhere/secret", copy)
        size = os.path.getsize(os.path.join(os.path.dirname(new), "elsewhere", "secret"))
        edit_record(new, folder, lambda text: "\n".join(
            f"kept {size} SLUSER.DAT" if line.startswith("kept ") and line.endswith(" SLUSER.DAT") else line
            for line in text.split("\n")))

    def game_file_link(new, folder):
        os.remove(os.path.join(new, "SLUSER.DAT"))
        os.symlink("../elsewhere/data.txt", os.path.join(new, "SLUSER.DAT"))

    rows = [
        # where the link is, what it leads to; the status of a conversion, a
        # dry run and a restore (None: that run is not made), and the folder
        # named as left alone.
        ("a folder named like a backup, to the 1.03 directory", folder_link("../old"), (0, 0, 0), older),
        ("a folder named like a backup, to the 2.05 directory", folder_link("."), (0, 0, 0), older),
        ("a folder named like a backup, to a directory elsewhere", folder_link("../elsewhere"), (0, 0, 0), older),
        ("the draft of a backup's record", draft_link, (0, 0, 0), None),
        ("a backup's copy, to a root-only file", copy_link, (0, 0, 76), "backup"),
        ("a 2.05 file after the conversion", game_file_link, (None, None, 75), None),
    ]
    runs = (["-q", "old", "new"], ["-q", "-n", "old", "new"], ["--restore", "new"])
    for what, make, statuses, named in rows:
        for args, status in zip(runs, statuses):
            if status is None:
                continue
            shutil.rmtree(tmp + "/old", ignore_errors=True)
            shutil.rmtree(tmp + "/new", ignore_errors=True)
            shutil.rmtree(tmp + "/elsewhere", ignore_errors=True)
            old, new, folder, elsewhere = converted_once(program, tmp, 60)
            make(new, folder)
            old_before, elsewhere_before = tree_state(old), tree_state(elsewhere)
            notes = os.path.join(new, "NOTES.TXT")
            with open(notes, "rb") as f:
                notes_before = f.read()
            row = f"{what}, slconvert {' '.join(args)}"
            got, out, err = run_piped([program, *args], tmp, None, timeout=240)
            expect(got == status, f"{row}: exit status {got}, expected {status}\n{err}")
            expect(tree_state(old) == old_before,
                   f"{row}: the 1.03 directory changed: {tree_changes(old_before, tree_state(old))}")
            expect(tree_state(elsewhere) == elsewhere_before,
                   f"{row}: a directory elsewhere changed: {tree_changes(elsewhere_before, tree_state(elsewhere))}")
            with open(notes, "rb") as f:
                expect(f.read() == notes_before, f"{row}: the operator's file changed")
            if named:
                subject = os.path.join("new", older if named == older else folder)
                expect(f"slconvert: {subject}: " in err, f"{row}: the folder left alone is not named\n{err}")
            if what.startswith("a folder named like a backup"):
                expect(os.path.islink(os.path.join(new, older)), f"{row}: the link was removed")
            if what.startswith("a 2.05 file"):
                expect("slconvert: new/SLUSER.DAT: is a symbolic link now, where the backup kept a file (error 75)"
                       in err, f"{row}: said\n{err}")


@case("linux")
def case_undo_named_in_a_backup(program, tmp):
    """A report named as a file in a backup folder, and a 2.05 directory that
    is a backup folder or lies in one, are refused (75) before anything is
    changed; the backup still undoes its conversion afterwards."""
    old, new, folder, _ = converted_once(program, tmp, 61)
    os.mkdir(os.path.join(new, folder, "sub"))
    before = contents(new)
    refusals = [
        (["-q", f"--report=new/{folder}/SLUSER.DAT", "old", "new"],
         f"slconvert: new/{folder}/SLUSER.DAT: is in a backup folder of the 2.05 directory (error 75)\n"),
        (["-q", f"--report=new/{folder}/MANIFEST.TXT", "old", "new"],
         f"slconvert: new/{folder}/MANIFEST.TXT: is in a backup folder of the 2.05 directory (error 75)\n"),
        (["-q", "old", f"new/{folder}"],
         f"slconvert: new/{folder}/: is a backup folder of this program, or inside one: give the 2.05 "
         "directory that holds it (error 75)\n"),
        (["-q", "old", f"new/{folder}/sub"],
         f"slconvert: new/{folder}/sub/: is a backup folder of this program, or inside one: give the 2.05 "
         "directory that holds it (error 75)\n"),
    ]
    for args, said in refusals:
        _, err = run_cli(program, tmp, *args, status=75)
        expect(err == said, f"slconvert {' '.join(args)}: said {err!r}")
        after = contents(new)
        expect(after == before, f"slconvert {' '.join(args)}: changed {tree_changes(before, after)}")
    os.rmdir(os.path.join(new, folder, "sub"))
    run_cli(program, tmp, "-q", "--restore", "new")
    expect(backup_folders(new) == [], "the backup was not undone")


@case("linux")
def case_undo_damaged_older_backup(program, tmp):
    """A line appended to an older backup's record makes it damaged: the next
    conversion says so and goes on, --restore undoes the newer ones and
    names the damaged one; a record saved with CR LF lines by an editor is
    read as any other."""
    old, new, first, _ = converted_once(program, tmp, 62)
    run_cli(program, tmp, "-q", "old", "new")
    (second,) = set(backup_folders(new)) - {first}
    edit_record(new, first, lambda text: text + "checked by hand\n")
    edit_record(new, second, lambda text: text.replace("\n", "\r\n"))
    play(new, 8)
    _, err = run_cli(program, tmp, "-q", "old", "new")
    note = (f"slconvert: new/{first}: damaged (MANIFEST.TXT: not a backup record this program can read); "
            "left as it is: look into it, and remove it by hand once it is not needed\n")
    expect(err == note, f"the conversion said {err!r}")
    run_cli(program, tmp, "-q", "--restore", "new")
    _, err = run_cli(program, tmp, "-q", "--restore", "new")  # the one saved with CR LF
    expect(err == note, f"the restore said {err!r}")
    expect(backup_folders(new) == [first], f"left {backup_folders(new)}")
    _, err = run_cli(program, tmp, "--restore", "new", status=76)
    expect(err == note + "slconvert: new: no backup in this directory that can be put back (error 76)\n",
           f"the last restore said {err!r}")


@case("linux")
def case_undo_half_removed_backup(program, tmp):
    """A run whose every directory sync after the first fails (EIO) cannot
    give its backup up whole: whatever it leaves is a backup that still
    holds every copy its record names, or one with no record; the next run
    converts, and restoring every backup gives the directory back as it was
    before the failed run."""
    if shutil.which("strace") is None:
        raise Skip("strace is not installed; it fails the syncs")
    old, new, folder, _ = converted_once(program, tmp, 63)
    shutil.rmtree(os.path.join(new, folder))  # the played game, with no backup
    before = contents(new)
    status, _, err = run_piped(["strace", "-f", "-o", "/dev/null", "-e", "trace=fsync",
                                "-e", "inject=fsync:error=EIO:when=2+", program, "-q", "old", "new"],
                               tmp, None, timeout=240, env=traced_env())
    expect(status == 75, f"exit status {status}\n{err}")
    run_cli(program, tmp, "-q", "old", "new")
    for _ in range(3):
        if not backup_folders(new):
            break
        run_cli(program, tmp, "-q", "--restore", "new")
    after = contents(new)
    expect(after == before, f"not as before the failed run: {tree_changes(before, after)}")


@case("linux")
def case_undo_read_only_mount(program, tmp):
    """--restore on a 2.05 directory mounted read-only names the read-only
    file system and changes nothing."""
    reason = can_mount_tmpfs(tmp)
    if reason:
        raise Skip(reason)
    old, new, folder, _ = converted_once(program, tmp, 64)
    before = contents(new)
    script = 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "$2" --restore "$1"'
    status, _, err = run_piped(["unshare", "-m", "sh", "-c", script, "sh", "new", program], tmp, None, timeout=120)
    expect(status == 75 and err == "slconvert: new/: Read-only file system (error 75)\n",
           f"exit status {status}, said {err!r}")
    expect(contents(new) == before, "the 2.05 directory changed")


@case("linux")
def case_undo_long_path(program, tmp):
    """A 2.05 directory whose files' paths fit the system's limit, but not
    those of its backup's files, converts and is put back: the backup is
    worked in by its handle, not by its whole path."""
    old, _ = make_game(tmp)
    build_demo_game(old, "--seed", "65")
    # An absolute path of 4,056 bytes: SLUSER.DAT fits below 4,096, the
    # backup's MANIFEST.NEW (45 bytes more) does not.
    new = os.path.realpath(tmp)
    while len(new) < 4056 - 200:
        new = os.path.join(new, "d" * 199)
    new = os.path.join(new, "n" * (4056 - len(new) - 1))
    os.makedirs(new)
    expect(len(new) == 4056, f"the path is {len(new)} bytes")
    prefill_target(new)
    before = contents(new)
    run_cli(program, tmp, "-q", "old", new)
    expect(len(backup_folders(new)) == 1, "no backup made")
    run_cli(program, tmp, "-q", "--restore", new)
    after = contents(new)
    expect(after == before, f"not put back: {tree_changes(before, after)}")


@case("linux")
def case_undo_keeps_modes_and_times(program, tmp):
    """A backup's copy is never more readable than its file, the backup's
    folder no more open than the 2.05 directory; a restore puts back each
    file's bytes, mode and time; and the 1.03 files, which a user who owns
    them reads without a trace, keep their access times, in a dry run and a
    conversion alike."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "66")
    prefill_target(new)
    os.chmod(os.path.join(new, "SLUSER.DAT"), 0o600)
    os.chmod(new, 0o750)
    long_ago = time.time() - 3 * 86400
    for name in os.listdir(old):
        os.utime(os.path.join(old, name), (long_ago, os.stat(os.path.join(old, name)).st_mtime))
    atimes = {name: os.stat(os.path.join(old, name)).st_atime_ns for name in os.listdir(old)}
    before = contents(new)
    run_cli(program, tmp, "-q", "-n", "old", "new")
    run_cli(program, tmp, "-q", "old", "new")
    after = {name: os.stat(os.path.join(old, name)).st_atime_ns for name in os.listdir(old)}
    expect(after == atimes, f"access times of the 1.03 files changed: {atimes} -> {after}")
    (folder,) = backup_folders(new)
    copy_mode = stat.S_IMODE(os.stat(os.path.join(new, folder, "SLUSER.DAT")).st_mode)
    expect(copy_mode == 0o600, f"the copy of a 0600 file is {copy_mode:o}")
    folder_mode = stat.S_IMODE(os.stat(os.path.join(new, folder)).st_mode)
    expect(folder_mode & ~0o750 == 0, f"the backup folder is {folder_mode:o}, the directory 750")
    time.sleep(0.01)
    run_cli(program, tmp, "-q", "--restore", "new")
    after = contents(new)
    expect(after == before, f"not put back exactly: {tree_changes(before, after)}")


@case("linux")
def case_dialog_says_its_backup(program, tmp):
    """The dialog names its backup on standard error once it has ended: the
    command that undoes the conversion after one that ended well, and, after
    an interrupt (Ctrl-C, SIGINT) that ends it at once in the middle of the
    phases, that the 2.05 directory is not wholly converted and how to put it
    back, which --restore then does."""
    if shutil.which("strace") is None:
        raise Skip("strace is not installed; it interrupts the dialog")
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "67")
    prefill_target(new)
    before = contents(new)
    answers = b"old\ny\nnew\ny\n\n\n"
    status, _, err = run_piped([program], tmp, answers, timeout=240)
    (folder,) = backup_folders(new)
    expect(status == 0 and err == f"slconvert: new: converted; its backup is new/{folder} "
           "(undo with: slconvert --restore new)\n", f"exit status {status}, said {err!r}")
    run_cli(program, tmp, "-q", "--restore", "new")
    expect(contents(new) == before, "not put back")
    # Interrupted as it first writes the sector file, after its backup is
    # made (the path as the file's descriptor tells it, the whole path).
    empty = os.path.join(tmp, "empty")
    os.mkdir(empty)
    sectors = os.path.join(os.path.realpath(tmp), "empty", "SLSECT.DAT")
    command = ["strace", "-f", "-o", "/dev/null", "-P", sectors, "-e", "trace=pwrite64",
               "-e", "inject=pwrite64:signal=SIGINT:when=1", program]
    status, _, err = run_piped(command, tmp, b"old\ny\nempty\ny\n\n\n", timeout=240, env=traced_env())
    (folder,) = backup_folders(empty)
    expect(status in (130, -2) and err == "slconvert: empty: not wholly converted: what was written stays, and its "
           f"backup empty/{folder} holds what was there before (put it back with: slconvert --restore empty)\n",
           f"interrupted: exit status {status}, said {err!r}")
    expect(os.path.exists(os.path.join(empty, "SLUSER.DAT")), "nothing was converted before the interrupt")
    run_cli(program, tmp, "-q", "--restore", "empty")
    expect(os.listdir(empty) == [], f"not put back: {os.listdir(empty)}")


@case("linux", "wine")
def case_backup_commands(program, tmp):
    """The backups as an operator manages them: --list shows each, newest
    first; a rerun onto its own result changes nothing, not even a time, and
    makes no backup; --prune=1 keeps the newest finished backup and names
    the folder it cannot read; --restore=NAME goes back past the newer
    conversion to the directory exactly as it was before NAME's."""
    old, new = make_game(tmp)
    build_demo_game(old, "--seed", "68", "--damage", "10")
    prefill_target(new)

    def game_files():
        return {name: state for name, state in contents(new).items() if not name.startswith(BACKUP_START)}

    states = [game_files()]
    for week in (1, 2, 3):
        run_cli(program, tmp, "-q", "old", "new")
        play(new, 70 + week)
        states.append(game_files())
    folders = backup_folders(new)
    expect(len(folders) == 3, f"backups {folders}")
    out, _ = run_cli(program, tmp, "--list", "new")
    rows = out.split("\n")
    expect(rows[0] == "backup\tmade\tstate\tkept\tcreated\tbytes" and len(rows) == 5 and rows[-1] == "",
           f"--list:\n{out}")
    # Made within one second or not, the newest has the highest sequence.
    names = [row.split("\t")[0] for row in rows[1:-1]]
    expect(sorted(names) == folders and all(row.split("\t")[2] == "finished" for row in rows[1:-1]),
           f"--list:\n{out}")
    newest = names[0]

    # Converted again onto its own result: nothing changes.
    run_cli(program, tmp, "-q", "old", "new")
    (latest,) = set(backup_folders(new)) - set(folders)
    again = contents(new)
    _, err = run_cli(program, tmp, "old", "new")
    expect(err == "new already holds this conversion; nothing changed\n", f"said {err!r}")
    expect(contents(new) == again, "a rerun onto its own result changed the directory")

    # The oldest backup damaged: --prune=1 keeps the newest, removes the two
    # others, names the damaged one.
    oldest = names[-1]
    with open(os.path.join(new, oldest, "MANIFEST.TXT"), "a") as f:
        f.write("edited\n")
    _, err = run_cli(program, tmp, "--prune=1", "new")
    expect(sorted(backup_folders(new)) == sorted([latest, oldest]), f"after --prune=1: {backup_folders(new)}\n{err}")
    expect(f"slconvert: {in_directory('new', oldest)}: damaged" in err, f"--prune said {err!r}")
    expect("; 1 finished backup kept." in err, f"--prune said {err!r}")
    # Back before the latest conversion, which the pruned ones cannot go past.
    _, err = run_cli(program, tmp, "-q", f"--restore={latest}", "new")
    expect(game_files() == states[3], f"not as before {latest}: {tree_changes(states[3], game_files())}")
    expect(backup_folders(new) == [oldest], f"left {backup_folders(new)}")
