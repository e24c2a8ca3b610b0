# SPDX-License-Identifier: MIT
# towers_debian_architecture(VARIABLE): the Debian architecture (amd64,
# i386, arm64, armhf, ...) of the programs this build makes, for the
# package's name and Architecture field and for the tests that check the
# programs' ELF headers.
#
# It comes from the target's multiarch triplet, which CMake reads from the
# compiler or the toolchain file sets, never from the host or the pointer
# size: an arm64 build is 64-bit like amd64, and armhf 32-bit like i386.
function(towers_debian_architecture variable)
    if(NOT CMAKE_LIBRARY_ARCHITECTURE)
        message(FATAL_ERROR "The target's multiarch triplet is unknown "
            "(CMAKE_LIBRARY_ARCHITECTURE is empty): build with a Debian compiler, "
            "or set it in a toolchain file as cmake/aarch64-linux-gnu.cmake does")
    endif()
    find_program(TOWERS_DPKG_ARCHITECTURE dpkg-architecture)
    if(NOT TOWERS_DPKG_ARCHITECTURE)
        message(FATAL_ERROR "dpkg-architecture is missing (package dpkg-dev): "
            "it names the Debian architecture of ${CMAKE_LIBRARY_ARCHITECTURE}")
    endif()
    execute_process(
        COMMAND ${TOWERS_DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE} -q DEB_HOST_ARCH
        OUTPUT_VARIABLE architecture ERROR_VARIABLE error RESULT_VARIABLE status
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR NOT architecture MATCHES "^[a-z0-9]+$")
        message(FATAL_ERROR "No Debian architecture is known for the triplet "
            "${CMAKE_LIBRARY_ARCHITECTURE}: ${error}")
    endif()
    set(${variable} ${architecture} PARENT_SCOPE)
endfunction()
