#!/usr/bin/env python3
"""Checks the house rules of layering over the sources and CMakeLists files of a tree.

    check_layering.py [ROOT]

Prints each break as FILE:LINE: RULE: what, and exits 1 when there is one (0 when none, 2 on
bad use). It reads text only: no build, no compiler.

Rules:
  include   a file includes only what its layer may know (platform < device < programs < host;
            programs reach device modules by name, never by header; Firstrun knows only the
            platform; nothing outside tests/ includes tests/)
  platform  program code includes the platform's top-level headers (platform/X.h) only
  core      a private *_core.h is included only by files in its own folder
  sync      program code includes none of the host's thread and lock headers (<mutex>,
            <thread>, <condition_variable>...): a program waits only in the platform's calls,
            which the phone's virtual clock sees
  link      a target links only what its folder may know, by the same table as includes;
            nothing outside tests/ links or compiles tests/
  global    program code holds no state in C++ globals: no non-const variable at namespace
            scope, no non-const static data member, no non-const function-local static
"""

import os
import re
import sys

PROGRAMS = ("foundation", "app", "capture", "display", "recording", "firstrun")
SUBSYSTEMS = ("capture", "display", "recording")

# What a top-level folder may include and link, by top-level folder of the target. A folder
# missing here (tests/) may reach everything.
ANYTHING_BUT_TESTS = ("platform", "device", *PROGRAMS, "host", "resources", "bench", "tools")
MAY_KNOW = {
    "platform": ("platform",),
    "device": ("platform", "device"),
    "foundation": ("platform", "foundation"),
    **{name: ("platform", "foundation", name) for name in SUBSYSTEMS},
    "app": ("platform", "foundation", *SUBSYSTEMS, "app"),
    "firstrun": ("platform", "firstrun"),
    "host": ANYTHING_BUT_TESTS,
    "resources": ANYTHING_BUT_TESTS,
    "bench": ANYTHING_BUT_TESTS,
    "tools": ANYTHING_BUT_TESTS,
}
# The libraries the system links directly (codecs) live under device/codecs/; programs include
# and link those, and only those, of device/. Programs also include device/exports/: the
# headers, and nothing but headers, that declare the named modules' exports and the records
# they take, once for both sides.
PROGRAM_DEVICE_HEADERS = ("device/codecs/", "device/exports/")
# The host's threads and locks, which programs never use: a wait the platform does not see stops
# the phone's virtual clock.
HOST_SYNC_HEADERS = ("mutex", "shared_mutex", "thread", "condition_variable", "future", "semaphore", "latch",
                     "barrier", "pthread.h", "threads.h")
# The benchmarks ship nothing: they share the tests' support code (fixtures, folders).
BENCH_TEST_SUPPORT = "tests/support/"

# Known breaks the tree still has, each (rule, file, what), with the reason it is let through.
ALLOWED = {
    # Made once and never changed: the out-of-memory exception is thrown when nothing can be
    # allocated, and the empty string's shared record is read-only.
    ("global", "foundation/cam_exception.cpp", "instance"),
    ("global", "foundation/cam_string.cpp", "g_empty"),
    # The result record of the local-time call, one a thread as the C library keeps its own;
    # a thread belongs to one program.
    ("global", "foundation/cam_time.cpp", "t_localTime"),
    # The string library's allocator: the host's heap, swapped only by tests that count blocks.
    ("global", "foundation/cam_string.cpp", "g_alloc"),
    ("global", "foundation/cam_string.cpp", "g_free"),
}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
SKIPPED_DIRS = {"build", ".git", ".cache"}


class Report:
    def __init__(self):
        self.breaks = []

    def add(self, path, line, rule, what, key):
        if (rule, path, key) not in ALLOWED:
            self.breaks.append((path, line, rule, what))


def top_folder(path):
    return path.split("/", 1)[0] if "/" in path else ""


def walk(root):
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        dirs[:] = sorted(d for d in dirs if not (rel_folder == "." and (d in SKIPPED_DIRS or d.startswith("build")))
                         and not d.startswith("."))
        for name in sorted(files):
            rel = os.path.normpath(os.path.join(rel_folder, name)).replace(os.sep, "/")
            yield rel


def read(root, rel):
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        return f.read()


# --- includes ---------------------------------------------------------------------------------

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.M)


def resolve_include(root, rel, name):
    """The include's path from the root, or None for a header that is not the tree's."""
    here = os.path.normpath(os.path.join(os.path.dirname(rel), name)).replace(os.sep, "/")
    if not here.startswith("..") and os.path.isfile(os.path.join(root, here)):
        return here
    name = os.path.normpath(name).replace(os.sep, "/")
    if top_folder(name) in MAY_KNOW or top_folder(name) == "tests":
        return name
    return None


def check_includes(root, rel, text, report):
    source_top = top_folder(rel)
    allowed = MAY_KNOW.get(source_top)
    for match in INCLUDE.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        name = match.group(1) or match.group(2)
        if source_top in PROGRAMS and name in HOST_SYNC_HEADERS:
            report.add(rel, line, "sync", f"<{name}>: programs lock and wait only through the platform "
                       "(platform/kernel.h)", name)
        target = resolve_include(root, rel, name)
        if target is None:
            continue
        target_top = top_folder(target)
        if allowed is not None and target_top not in allowed and not (
                source_top in PROGRAMS and target.startswith(PROGRAM_DEVICE_HEADERS)) and not (
                source_top == "bench" and target.startswith(BENCH_TEST_SUPPORT)):
            if target_top == "tests":
                why = "nothing outside tests/ includes tests/"
            elif source_top in PROGRAMS and target_top == "device":
                why = "programs reach device modules by name, never by header"
            else:
                why = f"{source_top}/ may not know {target_top}/"
            report.add(rel, line, "include", f"{target}: {why}", target)
        if source_top in PROGRAMS and target_top == "platform" and target.count("/") > 1:
            report.add(rel, line, "platform", f"{target}: programs include only platform/X.h", target)
        if target.endswith("_core.h") and os.path.dirname(target) != os.path.dirname(rel):
            report.add(rel, line, "core", f"{target}: a private header of {os.path.dirname(target)}/", target)


# --- CMake links ------------------------------------------------------------------------------

CMAKE_COMMAND = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*\(", re.M)
DEFINES_TARGET = {"add_library", "add_executable", "cam_add_test", "add_string_table", "cam_add_resource_pack"}
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES"}


def cmake_commands(text):
    """(name, [arguments], line) of each command, comments and quotes handled simply."""
    text = re.sub(r"#[^\n]*", lambda m: " " * len(m.group(0)) if '"' not in m.group(0) else m.group(0), text)
    for match in CMAKE_COMMAND.finditer(text):
        depth, at = 1, match.end()
        while at < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[at], 0)
            at += 1
        body = text[match.end():at - 1]
        args = [a.strip('"') for a in re.findall(r'"[^"]*"|[^\s()]+', body)]
        yield match.group(1).lower(), args, text.count("\n", 0, match.start()) + 1


def check_links(root, cmake_files, report):
    defined = {}  # target -> the CMakeLists file that defines it
    links = []    # (file, line, target, dependency)
    for rel in cmake_files:
        for name, args, line in cmake_commands(read(root, rel)):
            if name in DEFINES_TARGET and args:
                defined.setdefault(args[0], rel)
                if top_folder(rel) != "tests" and name in ("add_library", "add_executable"):
                    for arg in args[1:]:
                        if re.search(r"(^|/)tests/", arg):
                            report.add(rel, line, "link", f"{args[0]} compiles {arg}: nothing outside tests/ "
                                       "compiles tests/", arg)
            if name == "target_link_libraries" and args:
                links += [(rel, line, args[0], dep) for dep in args[1:] if dep not in LINK_KEYWORDS]
            elif name == "cam_add_test" and "LIBS" in args:
                at = args.index("LIBS") + 1
                while at < len(args) and args[at] not in ("SOURCES", "LABELS"):
                    links.append((rel, line, args[0], args[at]))
                    at += 1
    for rel, line, target, dep in links:
        if target not in defined or dep not in defined:
            continue  # a package's target, or one the tree does not make
        target_top, dep_top = top_folder(defined[target]), top_folder(defined[dep])
        allowed = MAY_KNOW.get(target_top)
        if allowed is None or dep_top in allowed or (
                target_top in PROGRAMS and defined[dep].startswith(PROGRAM_DEVICE_HEADERS)):
            continue
        why = ("nothing outside tests/ links tests/" if dep_top == "tests" else f"{target_top}/ may not link {dep_top}/")
        report.add(rel, line, "link", f"{target} links {dep} ({defined[dep]}): {why}", dep)


# --- C++ globals ------------------------------------------------------------------------------

TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<preproc>^[ \t]*\#(?:\\\n|[^\n])*)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)")
  | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
  | (?P<number>\.?\d(?:[eEpP][+-]|[\w.']|)*)
  | (?P<word>[A-Za-z_]\w*)
  | (?P<punct>::|->|.)
""", re.S | re.M | re.X)


def tokens(text):
    line = 1
    for match in TOKEN.finditer(text):
        kind = match.lastgroup if match.lastgroup != "delim" else "raw"
        value = match.group(0)
        if kind not in ("space", "comment", "preproc"):
            yield kind, value, line
        line += value.count("\n")


def top_level(statement):
    """The statement's tokens outside (), [], <> and {}, keeping the outermost brackets themselves
    (a rough count of <>)."""
    depth, out = 0, []
    for token in statement:
        kind, value, _ = token
        if kind == "punct" and value in "([{<":
            if depth == 0:
                out.append(token)
            depth += 1
        elif kind == "punct" and value in ")]}>":
            depth = max(0, depth - 1)
            if depth == 0:
                out.append(token)
        elif depth == 0:
            out.append(token)
    return out


def values_only(group):
    return bool(group) and all(k in ("number", "string", "char", "raw") or v in (",", "-", "true", "false", "nullptr")
                               for k, v, _ in group)


def first_group(statement, opening, closing):
    """The tokens inside the first top-level opening...closing of the statement."""
    depth, inside = 0, []
    for token in statement:
        if token[1] == opening:
            depth += 1
            if depth == 1:
                continue
        elif token[1] == closing:
            depth -= 1
            if depth == 0:
                return inside
        if depth >= 1:
            inside.append(token)
    return inside


def declared_variable(statement):
    """(name, line) when the statement declares a non-const variable, else None."""
    if any(kind == "close" for kind, _, _ in statement):
        # struct { ... } name;  enum E { ... };
        last = max(i for i, t in enumerate(statement) if t[0] == "close")
        names = [t for t in statement[last + 1:] if t[0] == "word"]
        return (names[-1][1], names[-1][2]) if names else None
    words = [v for k, v, _ in statement if k == "word"]
    if not words or words[0] in ("using", "typedef", "template", "static_assert", "namespace", "friend", "class",
                                 "struct", "union", "enum", "concept", "asm", "return", "operator"):
        return None
    if "constexpr" in words or "consteval" in words:
        return None
    outer = top_level(statement)
    outer_values = [v for _, v, _ in outer]
    for stop in ("=", "{"):
        if stop in outer_values:
            outer = outer[:outer_values.index(stop)]
            outer_values = outer_values[:len(outer)]
    if "operator" in outer_values:
        return None
    if "(" in outer_values:
        if not values_only(first_group(statement, "(", ")")):
            return None  # a function
        outer = outer[:outer_values.index("(")]
        outer_values = outer_values[:len(outer)]
    names = [t for t in outer if t[0] == "word"]
    if len(names) < 2:
        return None  # an expression or a macro, not a declaration
    if "const" in outer_values:
        pointers = [i for i, v in enumerate(outer_values) if v == "*"]
        consts = [i for i, v in enumerate(outer_values) if v == "const"]
        if not pointers or consts[-1] > pointers[-1]:
            return None
    return names[-1][1], names[-1][2]


def opens(statement):
    """What a '{' after these tokens at namespace or class scope opens: namespace, class, enum,
    function or init."""
    if not statement:
        return "namespace"  # a bare block; only seen in broken code
    words = [v for k, v, _ in statement if k == "word"]
    outer = top_level(statement)
    outer_values = [v for _, v, _ in outer]
    if words[:1] == ["namespace"] or words[:2] == ["inline", "namespace"]:
        return "namespace"
    if words[:1] == ["extern"] and statement[-1][0] == "string":
        return "namespace"
    if "=" in outer_values:
        return "init"
    if "enum" in words[:2]:
        return "enum"
    for keyword in ("class", "struct", "union"):
        if keyword in outer_values and "(" not in outer_values[outer_values.index(keyword):]:
            return "class"
    if ")" in outer_values:
        closing = len(outer_values) - 1 - outer_values[::-1].index(")")
        if ":" in outer_values[closing:]:
            # A constructor's member initialisers: m_a{x}, then the body.
            return "init" if statement[-1][0] == "word" or statement[-1][1] == ">" else "function"
        return "function"
    if words[-1:] == ["try"]:
        return "function"
    return "init"


def check_globals(rel, text, report):
    contexts = []  # stack of (kind, statement before its '{')
    statement = []

    def scope():
        return contexts[-1][0] if contexts else "namespace"

    def finish():
        nonlocal statement
        kind = scope()
        words = [v for k, v, _ in statement if k == "word"]
        found = None
        if kind == "namespace":
            found = declared_variable(statement)
        elif kind in ("class", "function") and words[:1] in (["static"], ["thread_local"], ["inline"]) and (
                "static" in words[:2] or "thread_local" in words[:2]):
            found = declared_variable(statement)
        elif kind == "function" and "thread_local" in words[:3]:
            found = declared_variable(statement)
        if found:
            name, line = found
            where = {"namespace": "at namespace scope", "class": "a static data member",
                     "function": "a function-local static"}[kind]
            report.add(rel, line, "global", f"{name}: {where} holds program state (make it const, or keep "
                       "it in the process's state)", name)
        statement = []

    for token in tokens(text):
        kind, value, line = token
        if value == "{":
            what = opens(statement) if scope() in ("namespace", "class") else (
                "init" if scope() == "init" else "function")
            if scope() == "function" and statement and [v for k, v, _ in statement if k == "word"][:1] == ["static"]:
                what = "init"
            contexts.append((what, statement))
            statement = [] if what != "init" else statement + [token]
        elif value == "}":
            if not contexts:
                continue
            what, before = contexts.pop()
            if what == "init":
                statement = before + [("punct", "{", line), ("punct", "}", line)]
                if scope() == "init":
                    statement = contexts[-1][1]
            elif what in ("class", "enum"):
                statement = before + [("close", "}", line)]
            else:
                statement = []
        elif value == ";":
            if scope() == "init":
                continue
            finish()
        elif value == ":" and scope() == "class" and [v for _, v, _ in statement] in (
                ["public"], ["private"], ["protected"]):
            statement = []
        elif scope() != "init":
            statement.append(token)


# --- the tree ---------------------------------------------------------------------------------

def check(root):
    report = Report()
    cmake_files = []
    for rel in walk(root):
        if os.path.basename(rel) == "CMakeLists.txt" or rel.endswith(".cmake"):
            cmake_files.append(rel)
        elif rel.endswith(SOURCE_SUFFIXES):
            text = read(root, rel)
            check_includes(root, rel, text, report)
            if top_folder(rel) in PROGRAMS:
                check_globals(rel, text, report)
    check_links(root, cmake_files, report)
    return sorted(set(report.breaks))


def run(argv, usage, name, check_tree):
    """The command line of a check over the tree: its breaks printed, the exit status returned."""
    if len(argv) > 2 or (len(argv) == 2 and argv[1].startswith("-")):
        print(usage.strip(), file=sys.stderr)
        return 2
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    if not os.path.isdir(root):
        print(f"{name}: {root}: not a folder", file=sys.stderr)
        return 2
    breaks = check_tree(os.path.abspath(root))
    for path, line, rule, what in breaks:
        print(f"{path}:{line}: {rule}: {what}")
    return 1 if breaks else 0


def main(argv):
    return run(argv, __doc__, "check_layering", check)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
