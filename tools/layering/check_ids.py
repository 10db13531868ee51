#!/usr/bin/env python3
"""Checks that program code names its command, timer and message-box ids: no bare numbers.

    check_ids.py [ROOT]

Prints each bare id as FILE:LINE: id: what, and exits 1 when there is one (0 when none, 2 on
bad use). It reads the program folders' sources as text, without comments, strings or
preprocessor lines.

The ids read:
  OnCommand(id, ...), SendCommand(id, ...)       the first argument (the command, the control)
  SetTimer(window, id, ...), KillTimer(window, id)
                                                 the second argument (the elapse is no id)
  ShowSystemMessageBox(owner, title, text, second text, ...)
                                                 the three text ids
  m_nMsgBoxAction = id, == id, != id             the box action

An id is bare when it is an integer literal, alone or as a branch of ?:, inside any
parentheses, casts (static_cast<T>(n), (T)n) or sign; arithmetic on a named id (kBase + 2) is
not bare. 0 is an id like any other (a window's timer 0 is a timer), except where it means none:
a second text id of 0, a box action of 0 (no box), and the timer id of SetTimer with a null
window, where the system picks the id.
"""

import sys

sys.dont_write_bytecode = True  # no cache files in the tree

import check_layering as layering  # noqa: E402

# Each call, by the positions of its id arguments (from 0) and the kind of id they hold.
CALLS = {
    "OnCommand": ((0, "command"),),
    "SendCommand": ((0, "control"),),
    "SetTimer": ((1, "timer"),),
    "KillTimer": ((1, "timer"),),
    "ShowSystemMessageBox": ((1, "title"), (2, "text"), (3, "second text")),
}
BOX_ACTION = "m_nMsgBoxAction"
CASTS = ("static_cast", "reinterpret_cast", "const_cast")
OPENING, CLOSING = "([{", ")]}"
NULL_WINDOWS = ("nullptr", "NULL", "0")


def integer(value):
    """The value of an integer literal, or None for a floating one."""
    text = value.replace("'", "").lower().rstrip("ul")
    for prefix, base in (("0x", 16), ("0b", 2)):
        if text.startswith(prefix):
            return int(text[2:], base)
    if not text.isdigit():
        return None
    return int(text, 8) if len(text) > 1 and text[0] == "0" else int(text)


def matching(group, at):
    """The index of the bracket closing the one at `at`."""
    depth = 0
    for i in range(at, len(group)):
        if group[i][1] in OPENING:
            depth += 1
        elif group[i][1] in CLOSING:
            depth -= 1
            if depth == 0:
                return i
    return len(group)


def split_top(group, separator):
    """The group cut at each separator outside brackets."""
    parts, depth, current = [], 0, []
    for token in group:
        if token[1] in OPENING:
            depth += 1
        elif token[1] in CLOSING:
            depth -= 1
        if depth == 0 and token[1] == separator:
            parts.append(current)
            current = []
        else:
            current.append(token)
    parts.append(current)
    return parts


def branches(group):
    """The two branches of a top-level ?:, or None."""
    depth, question, pending = 0, None, 0
    for i, (_, value, _) in enumerate(group):
        if value in OPENING:
            depth += 1
        elif value in CLOSING:
            depth -= 1
        elif depth == 0 and value == "?":
            question = i if question is None else question
            pending += 1
        elif depth == 0 and value == ":" and question is not None:
            pending -= 1
            if pending == 0:
                return group[question + 1:i], group[i + 1:]
    return None


def bare_literals(group):
    """The integer literal tokens that make up the value of the expression, or []."""
    choice = branches(group)
    if choice:
        return bare_literals(choice[0]) + bare_literals(choice[1])
    while group and group[0][1] in ("+", "-"):
        group = group[1:]
    if len(group) == 1:
        kind, value, _ = group[0]
        return [group[0]] if kind == "number" and integer(value) is not None else []
    if not group or group[0][1] not in ("(", *CASTS):
        return []
    if group[0][1] in CASTS:
        opening = next((i for i, t in enumerate(group) if t[1] == "("), len(group))
        return bare_literals(group[opening + 1:-1]) if matching(group, opening) == len(group) - 1 else []
    closing = matching(group, 0)
    if closing == len(group) - 1:
        return bare_literals(group[1:-1])
    # (TYPE) n: a C-style cast of a literal.
    rest = group[closing + 1:]
    looks_like_type = all(k == "word" or v in ("::", "*") for k, v, _ in group[1:closing])
    return bare_literals(rest) if looks_like_type and len(rest) == 1 else []


def call_arguments(toks, at):
    """The arguments of the call whose '(' is at `at`."""
    closing = matching(toks, at)
    inside = toks[at + 1:closing]
    return split_top(inside, ",") if inside else []


def box_action_value(toks, at):
    """What follows m_nMsgBoxAction at `at` when it is assigned or compared, or None."""
    following = [v for _, v, _ in toks[at + 1:at + 3]]
    if following[:2] in (["=", "="], ["!", "="]):
        start, stops = at + 3, (";", ",", "&", "|", "?", ":")
    elif following[:1] == ["="]:
        start, stops = at + 2, (";", ",")
    else:
        return None
    depth, end = 0, start
    while end < len(toks):
        value = toks[end][1]
        if value in OPENING:
            depth += 1
        elif value in CLOSING:
            depth -= 1
            if depth < 0:
                break
        elif depth == 0 and value in stops:
            break
        end += 1
    return toks[start:end]


def check_file(rel, text, report):
    toks = list(layering.tokens(text))
    for i, (kind, value, _) in enumerate(toks):
        if kind != "word":
            continue
        if value in CALLS and i + 1 < len(toks) and toks[i + 1][1] == "(":
            args = call_arguments(toks, i + 1)
            for position, what in CALLS[value]:
                if position >= len(args):
                    continue
                for _, literal, line in bare_literals(args[position]):
                    null_window = len(args[0]) == 1 and args[0][0][1] in NULL_WINDOWS
                    if integer(literal) == 0 and (what == "second text" or (value == "SetTimer" and null_window)):
                        continue
                    report.add(rel, line, "id", f"{value}: {what} id {literal} is a bare number (name it)",
                               (value, literal))
        elif value == BOX_ACTION:
            for _, literal, line in bare_literals(box_action_value(toks, i) or []):
                if integer(literal) != 0:
                    report.add(rel, line, "id", f"{BOX_ACTION}: box action {literal} is a bare number (name it)",
                               (value, literal))


def check(root):
    report = layering.Report()
    for rel in layering.walk(root):
        if layering.top_folder(rel) in layering.PROGRAMS and rel.endswith(layering.SOURCE_SUFFIXES):
            check_file(rel, layering.read(root, rel), report)
    return sorted(set(report.breaks))


def main(argv):
    return layering.run(argv, __doc__, "check_ids", check)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
