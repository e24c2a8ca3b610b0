# SPDX-License-Identifier: MIT
# What every test process gets, the tests' and the fuzzer's alike, and
# the one way a test is added.

# Qt wants a private runtime directory; give the tests one of their own.
set(TOWERS_TEST_RUNTIME_DIR ${PROJECT_BINARY_DIR}/tests/runtime)
file(MAKE_DIRECTORY ${TOWERS_TEST_RUNTIME_DIR})
file(CHMOD ${TOWERS_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# Any sanitizer report ends the process with an error and fails the test,
# with a status that names the sanitizer (harness/sanitizer/); the
# program under test inherits these too.
set(TOWERS_TEST_ENVIRONMENT XDG_RUNTIME_DIR=${TOWERS_TEST_RUNTIME_DIR})
if(TOWERS_SANITIZE)
    list(APPEND TOWERS_TEST_ENVIRONMENT
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0")
endif()

# A test that binds or sends to the command port runs in a network
# namespace of its own (harness/run-isolated.sh), so that it neither takes
# the datagrams of a towers window the user has open nor meets the other
# port-bound tests: they run side by side. Where no namespace can be
# made, they run on the machine's own network and take this lock, one at
# a time.
set(TOWERS_PORT_LOCK udp45454)
set(TOWERS_PORT_LOCK_FILE ${PROJECT_BINARY_DIR}/tests/${TOWERS_PORT_LOCK}.lock)
execute_process(COMMAND ${TOWERS_ISOLATED} --probe RESULT_VARIABLE probe OUTPUT_QUIET ERROR_QUIET)
if(probe EQUAL 0)
    set(TOWERS_NAMESPACES ON)
else()
    set(TOWERS_NAMESPACES OFF)
    message(STATUS "No network namespace can be made here: the tests that use UDP port 45454 "
                   "run one at a time, on this machine's own network")
endif()

# towers_test_properties(NAME LABEL [PORT] [XSERVER])
# The environment, label and lock of a test that is already added.
function(towers_test_properties name label)
    cmake_parse_arguments(ARG "PORT;XSERVER" "" "ENVIRONMENT" ${ARGN})
    set(environment ${TOWERS_TEST_ENVIRONMENT} ${ARG_ENVIRONMENT})
    if(NOT ARG_XSERVER)
        list(APPEND environment QT_QPA_PLATFORM=offscreen)
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${environment}"
        LABELS ${label}
        TIMEOUT 300)
    # A port-bound test whose command was not made isolated (see
    # towers_isolated_command) shares the machine's network: it locks.
    get_property(isolated GLOBAL PROPERTY TOWERS_ISOLATED_TESTS)
    if(ARG_PORT AND (NOT TOWERS_NAMESPACES OR NOT name IN_LIST isolated))
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${TOWERS_PORT_LOCK})
    endif()
endfunction()

# towers_isolated_command(VARIABLE TEST COMMAND...)
# The command line that runs COMMAND in a network namespace of its own,
# for the test TEST, which then needs no lock.
function(towers_isolated_command variable test)
    set_property(GLOBAL APPEND PROPERTY TOWERS_ISOLATED_TESTS ${test})
    set(${variable} ${TOWERS_ISOLATED} ${TOWERS_PORT_LOCK_FILE} ${ARGN} PARENT_SCOPE)
endfunction()

# The toolkit's headers take most of a test's compile time: the tests of
# one directory share one precompiled set (Qt Test defines the directory
# into every compile), one for the tests of the protocol library alone
# and one for those of everything above it.
set(TOWERS_TEST_TOOLKIT Qt::Test Qt::Widgets Qt::Network)
function(towers_test_headers)
    add_library(towers_test_pch_core STATIC ${CMAKE_CURRENT_SOURCE_DIR}/pch.cpp)
    target_link_libraries(towers_test_pch_core PRIVATE Qt::Test)
    target_precompile_headers(towers_test_pch_core PRIVATE <QTest>)
    add_library(towers_test_pch STATIC ${CMAKE_CURRENT_SOURCE_DIR}/pch.cpp)
    target_link_libraries(towers_test_pch PRIVATE ${TOWERS_TEST_TOOLKIT})
    target_precompile_headers(towers_test_pch PRIVATE
        <QGraphicsRectItem> <QGraphicsScene> <QGraphicsView> <QImage> <QProcess> <QTest>
        <QUdpSocket>)
endfunction()

# A build for another processor runs here under qemu's user-mode emulator.
# Its tests that stay in their process (the protocol, the board, the scene,
# the receiver) are built for it and run emulated. Those that start the
# programs as children (they link the process runner) run from the x86-64
# build of the same toolkit instead, pointed at this build's programs
# through two wrappers that start them under the emulator, as the package
# tests point them at the installed ones: so no emulated program starts a
# child, and the harness runs at native speed.
if(CMAKE_CROSSCOMPILING)
    set(TOWERS_HOST_BUILD ${PROJECT_SOURCE_DIR}/build/qt${TOWERS_QT_MAJOR}-x86_64 CACHE PATH
        "The x86-64 build whose tests start this build's programs")
    set(TOWERS_EMULATED_DIR ${PROJECT_BINARY_DIR}/emulated)
    if(NOT EXISTS ${TOWERS_HOST_BUILD}/CMakeCache.txt)
        message(WARNING "The tests that start this build's programs are those of "
                        "${TOWERS_HOST_BUILD}, which is not there: build its preset first "
                        "(tools/test-arm.sh does)")
    endif()
endif()
# The harness's parts that start processes: a test linking one starts
# children, and in a build for another processor runs from the host.
set(TOWERS_CHILD_LIBRARIES towers_harness towers_harness_process towers_harness_weston)

# towers_emulated_wrapper(WRAPPER PROGRAM)
# Writes WRAPPER, which runs PROGRAM (a path, or a generator expression)
# under the emulator with the arguments it is given, in its own place:
# the pid a test starts is the emulated program's.
function(towers_emulated_wrapper wrapper program)
    file(GENERATE OUTPUT ${wrapper}
        CONTENT "#!/bin/sh\n# SPDX-License-Identifier: MIT\nexec \"${CMAKE_CROSSCOMPILING_EMULATOR}\" \"${program}\" \"$@\"\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                         WORLD_READ WORLD_EXECUTE)
endfunction()
if(CMAKE_CROSSCOMPILING)
    towers_emulated_wrapper(${TOWERS_EMULATED_DIR}/towers $<TARGET_FILE:towers>)
    towers_emulated_wrapper(${TOWERS_EMULATED_DIR}/towers-play $<TARGET_FILE:towers-play>)
endif()

# towers_host_test(VARIABLE TARGET)
# Where the x86-64 build keeps its own copy of the test TARGET.
function(towers_host_test variable target)
    get_target_property(directory ${target} BINARY_DIR)
    file(RELATIVE_PATH directory ${PROJECT_BINARY_DIR} ${directory})
    set(${variable} ${TOWERS_HOST_BUILD}/${directory}/${target} PARENT_SCOPE)
endfunction()

# towers_add_test(NAME LABEL SOURCES... [PORT] [XSERVER] [LIBRARIES LIBRARY...])
# A Qt Test program. XSERVER runs it under a private Xvfb; otherwise it
# gets Qt's offscreen platform. PORT: it binds or sends to the command
# port. LIBRARIES: the project's libraries it uses (the protocol library,
# the harness's parts); all of the harness when not given. The label says
# what kind of test it is: unit (in the process, no port, seconds),
# receiver (in the process, on the port), program (the real programs
# under an X server), desktop (other servers and managers).
function(towers_add_test name label)
    cmake_parse_arguments(ARG "PORT;XSERVER" "" "LIBRARIES" ${ARGN})
    if(NOT ARG_LIBRARIES)
        set(ARG_LIBRARIES towers_harness)
    endif()
    set(starts_children OFF)
    foreach(library ${TOWERS_CHILD_LIBRARIES})
        if(library IN_LIST ARG_LIBRARIES)
            set(starts_children ON)
        endif()
    endforeach()
    # The target is made all the same, for the lines that add to it; in a
    # build for another processor it is built only when asked for.
    set(host OFF)
    if(CMAKE_CROSSCOMPILING AND starts_children)
        set(host ON)
        add_executable(${name} EXCLUDE_FROM_ALL ${ARG_UNPARSED_ARGUMENTS})
    else()
        add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    endif()
    if(ARG_LIBRARIES STREQUAL "towers_protocol")
        target_link_libraries(${name} PRIVATE towers_protocol Qt::Test)
        target_precompile_headers(${name} REUSE_FROM towers_test_pch_core)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} ${TOWERS_TEST_TOOLKIT})
        target_precompile_headers(${name} REUSE_FROM towers_test_pch)
    endif()
    set(environment)
    if(host)
        towers_host_test(command ${name})
        set(environment ENVIRONMENT TOWERS_PROGRAM=${TOWERS_EMULATED_DIR}/towers
                                    TOWERS_PLAY_PROGRAM=${TOWERS_EMULATED_DIR}/towers-play
                                    TOWERS_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR})
    elseif(CMAKE_CROSSCOMPILING)
        # CTest puts the emulator in front of a test's command only when
        # that is the test's own target, not behind the runners below.
        set(command ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
    else()
        set(command $<TARGET_FILE:${name}>)
    endif()
    set(xserver)
    if(ARG_XSERVER)
        set(command ${TOWERS_XVFB} ${command})
        set(xserver XSERVER)
    endif()
    set(port)
    if(ARG_PORT)
        towers_isolated_command(command ${name} ${command})
        set(port PORT)
    endif()
    add_test(NAME ${name} COMMAND ${command})
    towers_test_properties(${name} ${label} ${port} ${xserver} ${environment})
endfunction()
