# add_string_table(target INPUT file FUNCTION ns::Name): a library holding one compiled-in table.
function(add_string_table target)
    cmake_parse_arguments(ARG "" "INPUT;FUNCTION" "" ${ARGN})
    set(input "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_INPUT}")
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DFUNCTION=${ARG_FUNCTION}
                -P "${PROJECT_SOURCE_DIR}/cmake/StringTable.cmake"
        DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/StringTable.cmake"
        COMMENT "String table ${ARG_INPUT}")
    add_library(${target} STATIC "${output}")
    target_link_libraries(${target} PUBLIC ce_platform)
endfunction()
