# Lays out the factory image: the device folder a new phone starts from.
#   cmake -DSOURCE=resources/factory -DOUTPUT=<image> -DTEMPLATES=<generated GIFs>
#         -DDEFAULT_TEMPLATE=<the built-in template> -P assemble_factory.cmake
file(REMOVE_RECURSE "${OUTPUT}")
file(MAKE_DIRECTORY "${OUTPUT}/fs")
file(COPY "${SOURCE}/registry.reg" "${SOURCE}/device.ini" DESTINATION "${OUTPUT}")
file(COPY "${SOURCE}/fs/" DESTINATION "${OUTPUT}/fs")

# Git keeps no empty folders, so the phone's folders come from a list.
file(STRINGS "${SOURCE}/folders.txt" folders)
foreach(folder IN LISTS folders)
    if(folder MATCHES "^#" OR folder STREQUAL "")
        continue()
    endif()
    string(REGEX REPLACE "^\\\\" "" folder "${folder}")
    string(REPLACE "\\" "/" folder "${folder}")
    file(MAKE_DIRECTORY "${OUTPUT}/fs/${folder}")
endforeach()

file(GLOB pictures "${TEMPLATES}/*.gif")
file(COPY ${pictures} DESTINATION "${OUTPUT}/fs/My Documents/Templates")
file(COPY_FILE "${DEFAULT_TEMPLATE}" "${OUTPUT}/fs/Windows/Default-Template.gif")

# Copies keep their sources' times; the build judges the image by its registry's.
file(TOUCH "${OUTPUT}/registry.reg")
