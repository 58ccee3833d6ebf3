#!/usr/bin/env python3
"""Checks how the sources of src/ include one another: each module includes
only itself and the modules before it in the order of docs/development.md's
Layout (base, encoding, formats, files, game, console, convert, control), and
no two files include each other, even through others, counting a header and
its source as one (summary.h with summary.cpp). Prints every fault and exits
1 when there is one.

Usage: check_includes.py [SOURCE_ROOT]"""

import os
import re
import sys

LAYERS = ["base", "encoding", "formats", "files", "game", "console", "convert", "control"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def units(root):
    """Each file under src/ as its unit (its path without the extension) and
    the units it includes."""
    graph = {}
    for directory, _, names in os.walk(os.path.join(root, "src")):
        for name in names:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(directory, name)
            unit = os.path.splitext(os.path.relpath(path, os.path.join(root, "src")))[0]
            included = graph.setdefault(unit, set())
            with open(path, encoding="utf-8") as f:
                for line in f:
                    match = INCLUDE.match(line)
                    if match and os.path.exists(os.path.join(root, "src", match.group(1))):
                        target = os.path.splitext(match.group(1))[0]
                        if target != unit:
                            included.add(target)
    return graph


def layer_faults(graph):
    faults = []
    for unit, included in sorted(graph.items()):
        module = unit.split("/")[0]
        if module not in LAYERS:
            continue  # the program's main
        for target in sorted(included):
            other = target.split("/")[0]
            if other in LAYERS and LAYERS.index(other) > LAYERS.index(module):
                faults.append(f"src/{unit} includes src/{target}: {module} may not include {other}")
    return faults


def cycles(graph):
    """The groups of units that include one another (Tarjan's strongly
    connected components of more than one unit)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(unit):
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for target in graph.get(unit, ()):
            if target not in index:
                visit(target)
                low[unit] = min(low[unit], low[target])
            elif target in on_stack:
                low[unit] = min(low[unit], index[target])
        if low[unit] == index[unit]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == unit:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    sys.setrecursionlimit(10000)
    for unit in sorted(graph):
        if unit not in index:
            visit(unit)
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    graph = units(root)
    faults = layer_faults(graph)
    faults += ["these include one another: " + ", ".join("src/" + u for u in group) for group in cycles(graph)]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
