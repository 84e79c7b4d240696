#!/usr/bin/env python3
"""Include directions across the add-in's layers.

Reads the layers from the top CMakeLists.txt (every vard_layer() call: its
folder and the layers it USES, and build-tree folders a layer adds with
target_include_directories), then checks every source and header in a
layer's folder: an #include "..." that names a header of another layer is
allowed only when that layer is reachable through USES (what the build puts
on the include path). The two programs beside the add-in see only what the
PROGRAMS table gives them. The run-time (platform/) is visible to all.

Usage: check_layer_includes.py SOURCE_DIR [BUILD_DIR]
Exit code 0 when every include points along the declared graph, 1 otherwise.
"""
import os
import re
import sys

# Folders outside the add-in's layers and the layers they may include.
PROGRAMS = {
    "testhost": ["vard_hostapi"],
    "emulator": [],
}
RUNTIME_DIR = "platform"
SOURCE_EXTENSIONS = (".cpp", ".h")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def strip_cmake_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def read_layers(source_dir, build_dir):
    """{layer: {"dirs": [abs folders], "uses": [layers]}} in declaration order."""
    with open(os.path.join(source_dir, "CMakeLists.txt"), encoding="utf-8") as f:
        text = strip_cmake_comments(f.read())
    layers = {}
    for call in re.finditer(r"\bvard_layer\s*\(([^)]*)\)", text):
        words = call.group(1).split()
        name, rest = words[0], words[1:]
        entry = {"dirs": [], "uses": []}
        key = None
        for w in rest:
            if w in ("DIR", "USES", "LIBS", "SOURCES", "INTERFACE"):
                key = w
            elif key == "DIR":
                entry["dirs"].append(os.path.normpath(os.path.join(source_dir, w)))
            elif key == "USES":
                entry["uses"].append(w)
        layers[name] = entry
    for call in re.finditer(r"\btarget_include_directories\s*\(\s*(\w+)([^)]*)\)", text):
        name = call.group(1)
        if name not in layers:
            continue
        for w in call.group(2).split():
            if w.startswith("${CMAKE_BINARY_DIR}") and build_dir:
                layers[name]["dirs"].append(
                    os.path.normpath(build_dir + w[len("${CMAKE_BINARY_DIR}"):]))
    return layers


def check_graph(layers):
    errors = []
    for name, entry in layers.items():
        for used in entry["uses"]:
            if used not in layers:
                errors.append(f"{name} uses {used}, which is no declared layer")
    state = {}

    def visit(name, path):
        if state.get(name) == "done":
            return
        if state.get(name) == "open":
            errors.append("cycle: " + " -> ".join(path + [name]))
            return
        state[name] = "open"
        for used in layers[name]["uses"]:
            if used in layers:
                visit(used, path + [name])
        state[name] = "done"

    for name in layers:
        visit(name, [])
    return errors


def reachable(layers, roots):
    seen, todo = set(), list(roots)
    while todo:
        name = todo.pop()
        if name in seen or name not in layers:
            continue
        seen.add(name)
        todo.extend(layers[name]["uses"])
    return seen


def headers_in(folder):
    try:
        return {f for f in os.listdir(folder) if f.endswith(".h") or f.endswith(".hpp")}
    except FileNotFoundError:
        return set()


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    source_dir = os.path.abspath(argv[1])
    build_dir = os.path.abspath(argv[2]) if len(argv) > 2 else None
    layers = read_layers(source_dir, build_dir)
    if not layers:
        print("no vard_layer() declarations found")
        return 1
    errors = check_graph(layers)

    # Who owns each folder; a header's layer is the owner of its folder.
    owner = {}
    for name, entry in layers.items():
        for d in entry["dirs"]:
            owner[d] = name
    consumers = dict((name, layers[name]["uses"]) for name in layers)
    for program, uses in PROGRAMS.items():
        folder = os.path.join(source_dir, program)
        if os.path.isdir(folder):
            owner[folder] = program
            consumers[program] = uses
    runtime = os.path.join(source_dir, RUNTIME_DIR)
    header_index = {}
    for folder in owner:
        for h in headers_in(folder):
            header_index.setdefault(h, []).append(folder)

    checked = 0
    for folder, name in sorted(owner.items()):
        if not folder.startswith(source_dir + os.sep):
            continue  # generated headers are checked where they are used
        allowed = reachable(layers, consumers[name]) | {name}
        visible = [d for d, n in owner.items() if n in allowed]
        for f in sorted(os.listdir(folder)):
            path = os.path.join(folder, f)
            if not f.endswith(SOURCE_EXTENSIONS) or not os.path.isfile(path):
                continue
            checked += 1
            with open(path, encoding="utf-8", errors="replace") as src:
                text = src.read()
            for inc in INCLUDE_RE.findall(text):
                where = f"{os.path.relpath(path, source_dir)}: #include \"{inc}\""
                if "/" in inc or "\\" in inc:
                    target = os.path.normpath(os.path.join(folder, inc))
                    target_dir = os.path.dirname(target)
                    if target_dir == runtime:
                        continue
                    target_owner = owner.get(target_dir)
                    if target_owner is None:
                        if target.startswith(source_dir + os.sep) and os.path.exists(target):
                            errors.append(f"{where} reaches into {os.path.relpath(target_dir, source_dir)}, which is no layer of {name}")
                    elif target_owner not in allowed:
                        errors.append(f"{where} reaches into {target_owner}, which {name} does not use")
                    continue
                if any(os.path.exists(os.path.join(d, inc)) for d in visible + [runtime]):
                    continue
                holders = sorted({owner[d] for d in header_index.get(inc, [])})
                if holders:
                    errors.append(f"{where} lives in {', '.join(holders)}, which {name} does not use")
    for e in errors:
        print("layer check:", e)
    print(f"layer check: {len(layers)} layers, {checked} files, {len(errors)} wrong include(s)")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
