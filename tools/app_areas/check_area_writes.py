#!/usr/bin/env python3
"""Checks that an area of the camera's application object changes only its own state.

    check_area_writes.py [ROOT]

An area's member functions are defined in its sources (app/*.cpp); they reach another area
through its accessor (`Modes().m_dwCurrentMode`). Reading another area's words is fine; changing
one (an assignment, a compound assignment, ++ or --) must go through a function of the area
that owns it (`Modes().AddMode(...)`). Each break is printed as FILE:LINE: area-write: what,
and the check exits 1 when there is one (0 when none). Tests are free to set up any state.
"""

import os
import re
import sys

ACCESSOR = re.compile(r"^\s*Cam(\w+)& (\w+)\(\) const \{")
DEFINES = re.compile(r"^(?!\s)[\w:<>,*& ]*\bCam(\w+)::~?\w+\(", re.M)
COMMENT_OR_STRING = re.compile(r'//[^\n]*|/\*.*?\*/|(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
ASSIGN = re.compile(r"\b(\w+)\(\)\.(m_\w+)((?:\.\w+|\[[^\]]*\])*)\s*(\+\+|--|(?:[-+*/%&|^]|<<|>>)?=(?!=))")
PREFIX = re.compile(r"(\+\+|--)\s*(?:\w+\.)?(\w+)\(\)\.(m_\w+)")


def areas_of(root):
    areas = set()
    with open(os.path.join(root, "app", "camera_app.h"), encoding="utf-8") as header:
        for line in header:
            match = ACCESSOR.match(line)
            if match and match.group(1) == match.group(2):
                areas.add(match.group(1))
    return areas


def blank(text):
    """The text with comments and literals blanked, line breaks kept."""
    return COMMENT_OR_STRING.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def check(root):
    areas = areas_of(root)
    breaks = []
    folder = os.path.join(root, "app")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".cpp"):
            continue
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as source:
            text = blank(source.read())
        own = {area for area in DEFINES.findall(text) if area in areas}
        for pattern, area_group, member_group in ((ASSIGN, 1, 2), (PREFIX, 2, 3)):
            for match in pattern.finditer(text):
                area, member = match.group(area_group), match.group(member_group)
                if area not in areas or area in own:
                    continue
                line = text.count("\n", 0, match.start()) + 1
                breaks.append(f"app/{name}:{line}: area-write: {area}().{member} is changed outside its area "
                              f"(give Cam{area} a function for it)")
    return breaks


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    if not os.path.isfile(os.path.join(root, "app", "camera_app.h")):
        print(f"no app/camera_app.h under {root}", file=sys.stderr)
        return 2
    breaks = check(root)
    for line in breaks:
        print(line)
    return 1 if breaks else 0


if __name__ == "__main__":
    sys.exit(main())
