# cam_add_resource_pack(NAME name (SOURCE_DIR dir | GENERATOR target [ARGS ...]) [OUTPUT file])
#
# A target `name` (built by default) that makes a resource pack, ${CMAKE_CURRENT_BINARY_DIR}/name.pack
# unless OUTPUT says otherwise, with tools/resource_pack/make_pack.cpp: from a folder of the
# tree, or from what the generator target writes into an empty folder it is given as its first
# argument (then ARGS). The folder holds a subfolder per resource type and a file per resource
# named by its id ("OSDGIFSRC/1214.gif"). The pack's path is the target's CAM_RESOURCE_PACK
# property: $<TARGET_PROPERTY:name,CAM_RESOURCE_PACK>.
function(cam_add_resource_pack)
    cmake_parse_arguments(ARG "" "NAME;SOURCE_DIR;GENERATOR;OUTPUT" "ARGS" ${ARGN})
    if(NOT ARG_NAME OR ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "cam_add_resource_pack: NAME name (SOURCE_DIR dir | GENERATOR target) [ARGS ...]")
    endif()
    if((ARG_SOURCE_DIR AND ARG_GENERATOR) OR (NOT ARG_SOURCE_DIR AND NOT ARG_GENERATOR))
        message(FATAL_ERROR "cam_add_resource_pack(${ARG_NAME}): give SOURCE_DIR or GENERATOR, one of them")
    endif()
    if(ARG_ARGS AND NOT ARG_GENERATOR)
        message(FATAL_ERROR "cam_add_resource_pack(${ARG_NAME}): ARGS go with GENERATOR")
    endif()
    set(output "${ARG_OUTPUT}")
    if(NOT output)
        set(output "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.pack")
    endif()
    if(ARG_SOURCE_DIR)
        get_filename_component(folder "${ARG_SOURCE_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        if(NOT IS_DIRECTORY "${folder}")
            message(FATAL_ERROR "cam_add_resource_pack(${ARG_NAME}): ${folder} is not a folder")
        endif()
        file(GLOB_RECURSE inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false "${folder}/*")
        add_custom_command(
            OUTPUT "${output}"
            COMMAND make-pack "${folder}" "${output}"
            DEPENDS make-pack ${inputs}
            COMMENT "Resource pack ${ARG_NAME} from ${ARG_SOURCE_DIR}"
            VERBATIM)
    else()
        # Made afresh each time, so that nothing a generator no longer writes stays in the pack.
        set(folder "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.files")
        add_custom_command(
            OUTPUT "${output}"
            COMMAND ${CMAKE_COMMAND} -E rm -rf "${folder}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
            COMMAND ${ARG_GENERATOR} "${folder}" ${ARG_ARGS}
            COMMAND make-pack "${folder}" "${output}"
            DEPENDS make-pack ${ARG_GENERATOR}
            COMMENT "Resource pack ${ARG_NAME} from ${ARG_GENERATOR}"
            VERBATIM)
    endif()
    add_custom_target(${ARG_NAME} ALL DEPENDS "${output}")
    set_target_properties(${ARG_NAME} PROPERTIES CAM_RESOURCE_PACK "${output}")
endfunction()
