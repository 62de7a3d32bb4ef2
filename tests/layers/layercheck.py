#!/usr/bin/env python3
"""Holds every file the compiler opened against what its target may reach.

    layercheck.py <map written by layercheck.cmake> <ninja> <build folder>

Reads the build's dependency record (`ninja -t deps`): for every object, the
files the compiler opened. A file of the repository or of the build folder
belongs to the targets that list it among their sources, else to those whose
sources lie in its folder (generated files: the target whose `_autogen`
folder holds them, or the folder of the sources they mirror). A target may
open its own files and those of the targets its link gives it the headers of;
any other file of the repository or the build folder is a fault, as is a
compiled target without a single record (nothing would have been checked).
"""

import collections
import os
import re
import subprocess
import sys


def read_map(path):
    roots = None
    targets = {}
    checked = []
    not_directly = collections.defaultdict(set)
    properties = collections.defaultdict(lambda: collections.defaultdict(list))
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            kind = fields[0]
            if kind == "root":
                roots = (os.path.normpath(fields[1]), os.path.normpath(fields[2]))
            elif kind == "target":
                targets[fields[1]] = (fields[2], fields[3])
            elif kind == "checked":
                checked.append(fields[1])
            elif kind == "not-directly":
                not_directly[fields[1]].add(fields[2])
            elif len(fields) == 3:
                properties[fields[1]][kind].append(fields[2])
    return roots, targets, checked, not_directly, properties


def link_entry(entry):
    """The target an entry of a link property names, and whether its headers
    come with it ($<LINK_ONLY:…> links without them)."""
    entry = re.sub(r"::@\([^)]*\)", "", entry)
    match = re.fullmatch(r"\$<LINK_ONLY:([^$<>]+)>", entry)
    if match:
        return match.group(1), False
    return entry, True


def reach(targets, properties):
    """Each target: itself and every target whose headers its link gives it."""
    public = {}
    for name in targets:
        public[name] = [t for t, headers in map(link_entry, properties[name]["INTERFACE_LINK_LIBRARIES"])
                        if headers and t in targets]
    result = {}
    for name in targets:
        seen = {name}
        stack = [t for t, headers in map(link_entry, properties[name]["LINK_LIBRARIES"])
                 if headers and t in targets]
        stack += public[name]
        while stack:
            t = stack.pop()
            if t not in seen:
                seen.add(t)
                stack.extend(public[t])
        result[name] = seen
    return result


class Owners:
    """Which targets a file of the repository or the build folder belongs to."""

    def __init__(self, roots, targets, properties):
        self.source_root, self.build_root = roots
        self.by_file = collections.defaultdict(set)
        self.by_folder = collections.defaultdict(set)
        for name, (source_dir, _) in targets.items():
            for source in properties[name]["SOURCES"]:
                if "$<" in source:
                    continue
                path = os.path.normpath(os.path.join(source_dir, source))
                self.by_file[path].add(name)
                self.by_folder[os.path.dirname(path)].add(name)

    def inside(self, path):
        return any(path == root or path.startswith(root + os.sep) for root in (self.source_root, self.build_root))

    def of(self, path):
        if path in self.by_file:
            return self.by_file[path]
        autogen = re.search(r"/([^/]+)_autogen/", path)
        if autogen and path.startswith(self.build_root + os.sep):
            return {autogen.group(1)}
        folder = os.path.dirname(path)
        if folder in self.by_folder:
            return self.by_folder[folder]
        if path.startswith(self.build_root + os.sep):
            mirrored = os.path.join(self.source_root, os.path.relpath(folder, self.build_root))
            return self.by_folder.get(mirrored, set())
        return set()


def records(ninja, build):
    """Each object's target, its source and the files the compiler opened."""
    output = subprocess.run([ninja, "-C", build, "-t", "deps"], check=True, capture_output=True,
                            text=True).stdout
    for block in output.split("\n\n"):
        lines = [line for line in block.splitlines() if line.strip()]
        if not lines or "(STALE)" in lines[0]:
            continue
        target = re.search(r"CMakeFiles/([^/]+)\.dir/", lines[0])
        if not target:
            continue
        opened = [os.path.normpath(os.path.join(build, line.strip())) for line in lines[1:]]
        yield target.group(1), opened


COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
DIRECTIVE = re.compile(r"^[ \t]*(?:#|%:)[ \t]*(include_next|include|import)\b[ \t]*(.*)$", re.M)


def directives(path):
    """The includes a file holds: (quoted, the path named), or (None, text)
    for one whose argument is not a plain path (a macro)."""
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            text = file.read()
    except OSError:
        return
    text = text.replace("\\\n", "")
    text = COMMENT_OR_TEXT.sub(lambda m: m.group(0) if m.group(0)[0] in "\"'" else
                               " " + "\n" * m.group(0).count("\n"), text)
    for match in DIRECTIVE.finditer(text):
        argument = match.group(2).strip()
        named = re.match(r'"([^"]+)"|<([^>]+)>', argument)
        if named:
            yield named.group(1) is not None, named.group(1) or named.group(2)
        else:
            yield None, argument


def main():
    map_path, ninja, build = sys.argv[1:4]
    roots, targets, checked, not_directly, properties = read_map(map_path)
    owners = Owners(roots, targets, properties)
    reachable = reach(targets, properties)
    faults = set()
    seen = set()
    for target, opened in records(ninja, build):
        if target not in targets:
            continue
        seen.add(target)
        source = os.path.relpath(opened[0], owners.source_root) if opened else "?"
        for path in opened:
            if not owners.inside(path):
                continue  # a system or library header
            belongs = owners.of(path)
            shown = os.path.relpath(path, owners.source_root)
            if not belongs:
                faults.add(f"{target}: {source} opened {shown}, a file of no target")
            elif not belongs & reachable[target]:
                faults.add(f"{target}: {source} opened {shown} of {', '.join(sorted(belongs))}, "
                           f"which {target} does not link")
        for path in opened if not_directly[target] else []:
            if not owners.inside(path) or target not in owners.of(path):
                continue
            for quoted, named in directives(path):
                shown = os.path.relpath(path, owners.source_root)
                if quoted is None:
                    faults.add(f"{target}: {shown}: an include the check cannot read: {named}")
                    continue
                tail = os.sep + os.path.normpath(named)
                here = os.path.normpath(os.path.join(os.path.dirname(path), named)) if quoted else None
                for candidate in opened:
                    if candidate != here and not candidate.endswith(tail):
                        continue
                    for library in owners.of(candidate) & not_directly[target]:
                        if target not in owners.of(candidate):
                            faults.add(f"{target}: {shown} includes {named} of {library}, "
                                       f"which {target} may use only through another library")
    for target in checked:
        if target not in seen:
            faults.add(f"{target}: no record of what the compiler opened (build it with Ninja first)")
    if faults:
        print("layer check: files that run against the layers:", *sorted(faults), sep="\n  ", file=sys.stderr)
        return 1
    print(f"layer check: every file of {len(seen)} targets keeps to its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
