# Turns a string-table text (lines of "ID \"literal\"", '#' comments) into a C++ source that
# defines one function returning the table. Run in script mode:
#   cmake -DINPUT=... -DOUTPUT=... -DFUNCTION=ns::Name -P StringTable.cmake
file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(body "")
set(lineno 0)
foreach(line IN LISTS lines)
    math(EXPR lineno "${lineno} + 1")
    if(line MATCHES "^[ \t]*(#.*)?$")
        continue()
    endif()
    if(NOT line MATCHES "^[ \t]*([0-9]+)[ \t]+(\".*\")[ \t]*$")
        message(FATAL_ERROR "${INPUT}:${lineno}: expected an id and a quoted string")
    endif()
    string(APPEND body "        {${CMAKE_MATCH_1}u, u${CMAKE_MATCH_2}},\n")
endforeach()
string(REGEX MATCH "^(.*)::([^:]+)$" _ "${FUNCTION}")
set(ns "${CMAKE_MATCH_1}")
set(name "${CMAKE_MATCH_2}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; edit that file instead.\n"
"#include \"platform/modules.h\"\n\n"
"namespace ${ns} {\n\n"
"const ce::StringTable& ${name}() {\n"
"    static const ce::StringTable table{\n${body}    };\n"
"    return table;\n"
"}\n\n"
"}  // namespace ${ns}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
