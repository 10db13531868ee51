# cam_add_test(name SOURCES ... LIBS ... [LABELS ...]): one GoogleTest program, each test a ctest case.
include(GoogleTest)
function(cam_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} cam_test_support GTest::gmock GTest::gtest_main)
    # An empty LABELS value would swallow the next key as a label, so it is only passed when set.
    # The sanitizers run the phone's scenarios several times slower.
    if(CAM_SANITIZE)
        set(properties TIMEOUT 300)
    else()
        set(properties TIMEOUT 120)
    endif()
    if(ARG_LABELS)
        list(APPEND properties LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
