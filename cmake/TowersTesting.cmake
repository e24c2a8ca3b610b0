# SPDX-License-Identifier: MIT
# What every test process gets, the tests' and the fuzzer's alike, and
# the one way a test is added.

# Qt wants a private runtime directory; give the tests one of their own.
set(TOWERS_TEST_RUNTIME_DIR ${PROJECT_BINARY_DIR}/tests/runtime)
file(MAKE_DIRECTORY ${TOWERS_TEST_RUNTIME_DIR})
file(CHMOD ${TOWERS_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# Any sanitizer report ends the process with an error and fails the test;
# the program under test inherits these too.
set(TOWERS_TEST_ENVIRONMENT XDG_RUNTIME_DIR=${TOWERS_TEST_RUNTIME_DIR})
if(TOWERS_SANITIZE)
    list(APPEND TOWERS_TEST_ENVIRONMENT
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=86"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=87"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0")
endif()

# Everything that binds or sends to the command port takes this lock, so
# that no two such tests run at once.
set(TOWERS_PORT_LOCK udp45454)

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
    if(ARG_PORT)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${TOWERS_PORT_LOCK})
    endif()
endfunction()

# The toolkit's headers take most of a test's compile time: the tests of
# one directory share one precompiled set (Qt Test defines the directory
# into every compile).
function(towers_test_headers)
    add_library(towers_test_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
    target_link_libraries(towers_test_pch PRIVATE towers_harness Qt::Test)
    target_precompile_headers(towers_test_pch PRIVATE
        <QGraphicsRectItem> <QGraphicsScene> <QGraphicsView> <QImage> <QProcess> <QTest>
        <QUdpSocket>)
endfunction()

# towers_add_test(NAME LABEL SOURCES... [PORT] [XSERVER])
# A Qt Test program. XSERVER runs it under a private Xvfb; otherwise it
# gets Qt's offscreen platform. PORT: it binds or sends to the command
# port. The label says what kind of test it is: unit (in the process, no
# port, seconds), receiver (in the process, on the port), program (the
# real programs under an X server), desktop (other servers and managers).
function(towers_add_test name label)
    cmake_parse_arguments(ARG "PORT;XSERVER" "" "" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE towers_harness Qt::Test)
    target_precompile_headers(${name} REUSE_FROM towers_test_pch)
    if(ARG_XSERVER)
        add_test(NAME ${name} COMMAND ${TOWERS_XVFB} $<TARGET_FILE:${name}>)
        set(xserver XSERVER)
    else()
        add_test(NAME ${name} COMMAND ${name})
        set(xserver)
    endif()
    if(ARG_PORT)
        set(port PORT)
    else()
        set(port)
    endif()
    towers_test_properties(${name} ${label} ${port} ${xserver})
endfunction()
