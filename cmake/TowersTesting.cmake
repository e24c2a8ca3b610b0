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
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    if(ARG_LIBRARIES STREQUAL "towers_protocol")
        target_link_libraries(${name} PRIVATE towers_protocol Qt::Test)
        target_precompile_headers(${name} REUSE_FROM towers_test_pch_core)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} ${TOWERS_TEST_TOOLKIT})
        target_precompile_headers(${name} REUSE_FROM towers_test_pch)
    endif()
    set(command $<TARGET_FILE:${name}>)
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
    towers_test_properties(${name} ${label} ${port} ${xserver})
endfunction()
