#!/usr/bin/python3
"""End-to-end runs of slconvert in a real pseudo-terminal, read back through a
terminal emulator (pyte), with the files on disk checked afterwards.

Usage: run_e2e.py [--layouts=PRINT_LAYOUTS] PROGRAM DEMO_BUILDER CASE
       run_e2e.py --wine [--layouts=PRINT_LAYOUTS.exe] [--holder=HOLD_FILE.exe] [--linux=PROGRAM]
                  PROGRAM.exe DEMO_BUILDER.exe CASE
       run_e2e.py [--wine] --list

DEMO_BUILDER is make_demo_game, which writes the 1.03 games of the full runs.
PRINT_LAYOUTS is print_layouts, which prints the record layouts and the file
table of both games for the cases that read the files' bytes. --list prints
the names of the cases, one a line (the build makes one test of each).

The cases are in modules by area, over the helpers of harness.py:
dialog_cases (the dialog on an 80x25 terminal), piped_cases (answers on a
pipe), conversion_cases (full runs checked field by field, faults midway),
terminal_cases (small, dumb and resized terminals, Ctrl-Z, tmux), cli_cases
(the command line), undo_cases (backups, --restore, runs killed and run
again), backup_safety_cases (links, damaged and foreign backup folders, modes
and times kept) and windows_cases (Windows alone).

--wine runs the Windows build under Wine, through tools/wine_server.sh run:
the cases that Wine can show, the command line's path errors as Windows words
and parts them, and two of Windows alone (a 2.05 file that another program
holds, HOLD_FILE.exe; the bytes of a conversion and the report of a dry run
compared with those of the Linux build's PROGRAM). The Windows build parts
paths at '\' and ends its lines of text with CR LF. Wine is not Windows: it
writes text and cursor moves in separate writes, leaves bold on after a
bright colour, writes light grey as the terminal's own colour, has no
alternate screen, and draws a console with escape sequences of its own.
Under --wine the checks take those as they come; they are not loosened
otherwise.

Exit status: 0 passed, 1 failed, 77 skipped (a fault this machine cannot set
up, such as a tmpfs mount without root).
"""

import importlib
import os
import shlex
import shutil
import sys
import tempfile

# The modules below stay out of the source tree's __pycache__.
sys.dont_write_bytecode = True

from harness import CASES, MISSING, SKIP, Failure, Skip, given

# The modules of the cases, in the order of the list; each registers its
# cases as it is imported.
AREAS = ["dialog_cases", "piped_cases", "conversion_cases", "terminal_cases", "cli_cases", "undo_cases",
         "backup_safety_cases", "windows_cases"]
for area in AREAS:
    importlib.import_module(area)


def wine_launcher(directory, name, program):
    """A command in directory that runs the Windows program under Wine (the
    warmed server, or one of its own in another mount namespace)."""
    wrapper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "wine_server.sh")
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\nexec {shlex.quote(os.path.abspath(wrapper))} run wine '
                f'{shlex.quote(os.path.abspath(program))} "$@"\n')
    os.chmod(path, 0o755)
    return path


def main():
    args = sys.argv[1:]
    given.wine = "--wine" in args
    options = {a.split("=", 1)[0]: a.split("=", 1)[1] for a in args if a.startswith("--") and "=" in a}
    args = [a for a in args if not a.startswith("--") or a == "--list"]
    build = "wine" if given.wine else "linux"
    cases = {name: function for name, (function, builds) in CASES.items() if build in builds}
    if args == ["--list"]:
        print("\n".join(cases))
        return 0
    known = {"--layouts", "--holder", "--linux"} if given.wine else {"--layouts"}
    if len(args) != 3 or args[2] not in cases or not set(options) <= known:
        print(f"usage: {sys.argv[0]} [--wine [--holder=HOLD_FILE] [--linux=PROGRAM]] [--layouts=PRINT_LAYOUTS] "
              f"PROGRAM DEMO_BUILDER {'|'.join(cases)}")
        return 2
    if MISSING:
        print(f"FAILED: {MISSING}")
        return 1
    program = os.path.abspath(args[0])
    given.demo_builder = os.path.abspath(args[1])
    if "--layouts" in options:
        given.layouts = os.path.abspath(options["--layouts"])
    tmp = tempfile.mkdtemp(prefix="slconvert-e2e-")
    launchers = tempfile.mkdtemp(prefix="slconvert-e2e-wine-") if given.wine else None
    try:
        if given.wine:
            program = wine_launcher(launchers, "slconvert", program)
            given.demo_builder = wine_launcher(launchers, "make_demo_game", given.demo_builder)
            if given.layouts:
                given.layouts = wine_launcher(launchers, "print_layouts", given.layouts)
            if "--holder" in options:
                given.holder = wine_launcher(launchers, "hold_file", options["--holder"])
            given.linux_program = options.get("--linux")
        cases[args[2]](program, tmp)
    except Skip as reason:
        print(f"SKIPPED: {reason}")
        return SKIP
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
        if launchers:
            shutil.rmtree(launchers, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
