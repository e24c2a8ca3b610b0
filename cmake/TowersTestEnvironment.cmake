# What every test process gets, the tests' and the fuzzer's alike.

# Qt wants a private runtime directory; give the tests one of their own.
set(TOWERS_TEST_RUNTIME_DIR ${PROJECT_BINARY_DIR}/tests/runtime)
file(MAKE_DIRECTORY ${TOWERS_TEST_RUNTIME_DIR})
file(CHMOD ${TOWERS_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# Any sanitizer report ends the process with an error and fails the test;
# the program under test inherits these too.
set(TOWERS_SANITIZER_ENVIRONMENT)
if(TOWERS_SANITIZE)
    set(TOWERS_SANITIZER_ENVIRONMENT
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=86"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=87"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0")
endif()
