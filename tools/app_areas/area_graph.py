#!/usr/bin/env python3
"""Shows the camera's application object by area: who reads whom, and what a change rebuilds.

    area_graph.py [ROOT] [--build DIR]

The areas are the ones CZuCameraApp (app/camera_app.h) composes, each named there beside the
header that declares it. For each area the table gives its header, its sources (the files that
define its member functions), the other areas it reads (whose headers its header or sources
include) and how many app files include its header. With --build DIR (a configured and built
Ninja folder) it also counts, from Ninja's dependency log, the objects that include each area's
header: what a change to one of that area's members rebuilds.
"""

import argparse
import os
import re
import subprocess
import sys

ACCESSOR = re.compile(r"^\s*Cam(\w+)& (\w+)\(\) const \{.*//\s*(app/\w+\.h)")
INCLUDE = re.compile(r'^#include "(app/\w+\.h)"', re.M)
DEFINES = re.compile(r"^(?!\s)[\w:<>,*& ]*\bCam(\w+)::~?\w+\(", re.M)


def areas_of(root):
    """Area name -> its header, in the order camera_app.h composes them."""
    areas = {}
    with open(os.path.join(root, "app", "camera_app.h"), encoding="utf-8") as header:
        for line in header:
            match = ACCESSOR.match(line)
            if match:
                areas[match.group(1)] = match.group(3)
    return areas


def app_files(root):
    folder = os.path.join(root, "app")
    for name in sorted(os.listdir(folder)):
        if name.endswith((".h", ".cpp")):
            path = "app/" + name
            with open(os.path.join(root, path), encoding="utf-8") as source:
                yield path, source.read()


def object_deps(build):
    """Object file -> the set of files it was compiled from, by Ninja's dependency log."""
    text = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True, check=True).stdout
    deps, current = {}, None
    for line in text.splitlines():
        if line and not line[0].isspace():
            current = line.split(":", 1)[0]
            deps[current] = set()
        elif line.strip() and current:
            deps[current].add(os.path.normpath(line.strip()))
    return deps


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    parser.add_argument("--build", help="a built Ninja folder whose dependency log is read")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    areas = areas_of(root)
    if not areas:
        print("no areas found in app/camera_app.h", file=sys.stderr)
        return 2
    header_area = {header: area for area, header in areas.items()}
    files = dict(app_files(root))

    sources = {area: [] for area in areas}
    reads = {area: set() for area in areas}
    included_by = {area: 0 for area in areas}
    for path, text in files.items():
        includes = set(INCLUDE.findall(text))
        owners = {area for area in DEFINES.findall(text) if area in areas} if path.endswith(".cpp") else set()
        if path in header_area:
            owners.add(header_area[path])
        for area in owners:
            if path.endswith(".cpp"):
                sources[area].append(os.path.basename(path))
            reads[area] |= {header_area[h] for h in includes if h in header_area and header_area[h] != area}
        for header in includes:
            if header in header_area and header != path:
                included_by[header_area[header]] += 1

    rebuilt = {}
    if args.build:
        deps = object_deps(args.build)
        for area, header in areas.items():
            target = os.path.join(root, header)
            rebuilt[area] = sum(1 for files_of in deps.values() if target in files_of)
        target = os.path.join(root, "app", "camera_app.h")
        rebuilt["(camera_app.h)"] = sum(1 for files_of in deps.values() if target in files_of)

    columns = ["area", "header", "sources", "reads", "included by"] + (["objects rebuilt"] if rebuilt else [])
    print("| " + " | ".join(columns) + " |")
    print("|" + "---|" * len(columns))
    for area, header in areas.items():
        row = [area, header, ", ".join(sources[area]) or "-", ", ".join(sorted(reads[area])) or "-",
               str(included_by[area])]
        if rebuilt:
            row.append(str(rebuilt[area]))
        print("| " + " | ".join(row) + " |")
    if rebuilt:
        print(f"\napp/camera_app.h (the composition root) is in {rebuilt['(camera_app.h)']} objects.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
