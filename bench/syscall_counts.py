#!/usr/bin/env python3
"""Counts the system calls of one converter run from an strace log.

    syscall_counts.py TRACE GAME_DIR [NAME=LEAST ...]

TRACE is the output of `strace -f -y -o TRACE slconvert ...` (-y prints the
path behind every file descriptor); GAME_DIR is the directory that holds the
1.03 and 2.05 directories of the run. Every call is put in one group:

  start-up    everything before the program's first call on standard input,
              output or error (the dynamic loader and the C++ run-time)
  backup      the calls of the backup of the 2.05 directory: every call that
              names a folder "slconvert-backup-..." or an entry in it, every
              call from the first such call to the last one before the first
              record is written to a 2.05 file (the backup reads the files it
              keeps then), and the syncs of a directory (one still there when
              the trace is read), which the conversion itself never makes;
              counted apart, and with the file calls in the goal of a
              conversion into an empty 2.05 directory
  file        calls of the record-file layer: open, close, read, write, stat
              and sync of the game's files, the name lookup in directories
              (getdents64, fcntl of a listing, O_PATH opens), the lock of the
              2.05 directory and the checks made before the first change (the
              identities of the files and directories, the lease probes)
  console     reads, writes and ioctls on standard input, output and error,
              the waits for input (poll) and the pipe through which signals
              wake the console (pipe2, calls on a pipe)
  clock       the C library reading the time zone file (/etc/localtime) for
              today's local date
  signals     rt_sigaction, rt_sigprocmask
  memory      brk, mmap, munmap, mprotect
  other       whatever is left (exit_group, ...)

Prints the count per group and the file and backup calls together (the
calls the goal of a conversion into an empty 2.05 directory counts), the file
calls by name, and the file calls by game file (a record file of GAME_DIR)
against everything else the file layer looked at (directories on the way).
Given the least number of each file call (openat=19 ...; calls not named
have a least of 0), also prints the file calls beside those and the excess
over their sum.
"""

BACKUP_FOLDER = "/slconvert-backup-"
SYNC_CALLS = {"fsync", "fdatasync", "syncfs"}

import collections
import os
import re
import sys

CALL = re.compile(r"^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(.*)$")
FD_ARG = re.compile(r"^(-?\d+)<([^>]*)>")
CONSOLE_FDS = {"0", "1", "2"}
CONSOLE_CALLS = {"poll", "ppoll", "pipe2"}
ZONE_FILES = ("/etc/localtime", "/usr/share/zoneinfo/")
SIGNAL_CALLS = {"rt_sigaction", "rt_sigprocmask", "sigaltstack"}
MEMORY_CALLS = {"brk", "mmap", "munmap", "mprotect", "mremap", "madvise"}
FILE_CALLS = {
    "open", "openat", "openat2", "creat", "close", "read", "write", "pread64",
    "pwrite64", "readv", "writev", "preadv", "pwritev", "lseek", "fstat",
    "newfstatat", "stat", "lstat", "statx", "fdatasync", "fsync", "ftruncate",
    "getdents64", "fcntl", "flock", "access", "faccessat", "faccessat2",
    "readlink", "readlinkat", "copy_file_range", "sendfile",
}


def first_fd(args):
    """The descriptor number and path of a call's first argument, if any."""
    match = FD_ARG.match(args)
    return (match.group(1), match.group(2)) if match else (None, None)


def names_backup(args, result):
    """Whether a call names the backup folder or an entry in it, by a
    descriptor (as strace -y shows it) or a path."""
    return BACKUP_FOLDER in args or BACKUP_FOLDER in result


def backup_calls(calls, game_dir):
    """The indices of the calls that belong to the backup (see the groups
    above), of calls given as (name, args, result)."""
    named = [i for i, (name, args, result) in enumerate(calls) if names_backup(args, result)]
    # The first record written: to a game file, not to a copy in the backup.
    first_write = next((i for i, (name, args, result) in enumerate(calls)
                        if name == "pwrite64" and (first_fd(args)[1] or "").startswith(game_dir)
                        and not names_backup(args, result)), len(calls))
    before = [i for i in named if i < first_write]
    found = set(named)
    if before:
        found.update(range(before[0], before[-1] + 1))
    for i, (name, args, _) in enumerate(calls):
        # A directory as the trace names it, which is there still.
        if name in SYNC_CALLS and os.path.isdir(first_fd(args)[1] or ""):
            found.add(i)
    return found


def main():
    trace_path, game_dir = sys.argv[1], sys.argv[2].rstrip("/") + "/"
    groups = collections.Counter()
    file_calls = collections.Counter()
    by_game_file = collections.defaultdict(collections.Counter)
    started = False
    with open(trace_path, encoding="utf-8", errors="replace") as trace:
        calls = [match.groups() for match in (CALL.match(line.strip()) for line in trace) if match]
    backup = backup_calls(calls, game_dir)
    for index, (name, args, result) in enumerate(calls):
        fd, fd_path = first_fd(args)
        if not started and fd in CONSOLE_FDS:
            started = True
        if not started:
            groups["start-up"] += 1
            continue
        if index in backup:
            groups["backup"] += 1
            continue
        if name in SIGNAL_CALLS:
            groups["signals"] += 1
        elif name in MEMORY_CALLS:
            groups["memory"] += 1
        elif (name == "ioctl" or name in CONSOLE_CALLS
              or ((fd in CONSOLE_FDS or (fd_path or "").startswith("pipe:")) and name in FILE_CALLS)):
            groups["console"] += 1
        elif name in FILE_CALLS:
            # The file the call concerns: the descriptor's path, or for
            # an open the path it returned.
            returned = FD_ARG.match(result)
            path = returned.group(2) if name.startswith("open") and returned else fd_path
            if (path and path.startswith(ZONE_FILES)) or any(
                    f'"{zone}' in args for zone in ZONE_FILES):
                groups["clock"] += 1
                continue
            groups["file"] += 1
            file_calls[name] += 1
            if path and path.startswith(game_dir) and not path.endswith("/"):
                relative = path[len(game_dir):]
                if "/" in relative and relative.rsplit("/", 1)[1].upper().endswith(".DAT"):
                    by_game_file[relative][name] += 1
                    continue
            by_game_file["(name lookup, failed opens)"][name] += 1
        else:
            groups["other"] += 1

    total = sum(groups.values())
    print(f"all calls: {total}")
    for group in ("start-up", "backup", "file", "console", "clock", "signals", "memory", "other"):
        print(f"  {group:<10} {groups[group]:>7}")
    print(f"file and backup calls: {groups['file'] + groups['backup']}")
    print("file calls by name:")
    for name, count in sorted(file_calls.items(), key=lambda item: (-item[1], item[0])):
        print(f"  {name:<12} {count:>7}")
    print("file calls by game file:")
    columns = sorted({n for counts in by_game_file.values() for n in counts})
    print("  " + f"{'file':<30}" + "".join(f"{c:>11}" for c in columns))
    for path in sorted(by_game_file):
        counts = by_game_file[path]
        print("  " + f"{path:<30}" + "".join(f"{counts[c]:>11}" for c in columns))
    least = {name: int(count) for name, count in (a.split("=") for a in sys.argv[3:])}
    if least:
        print("file calls against the least:")
        print(f"  {'call':<12} {'least':>7} {'measured':>9} {'excess':>7}")
        for name in sorted(set(least) | set(file_calls), key=lambda n: (-least.get(n, 0), n)):
            print(f"  {name:<12} {least.get(name, 0):>7} {file_calls[name]:>9} "
                  f"{file_calls[name] - least.get(name, 0):>+7}")
        total_least = sum(least.values())
        excess = groups["file"] - total_least
        print(f"  {'all':<12} {total_least:>7} {groups['file']:>9} {excess:>+7}"
              f"  = {excess * 100 / total_least:+.1f} %")


if __name__ == "__main__":
    main()
