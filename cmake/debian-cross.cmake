# SPDX-License-Identifier: MIT
# What every cross build for a foreign Debian architecture shares, read by
# the toolchain files once TOWERS_CROSS_TRIPLET names the GNU triplet, which
# on Debian is also the multiarch directory of that architecture's libraries.
#
# The programs are built for another processor: the host runs them only
# through qemu's user-mode emulator, named by CMAKE_CROSSCOMPILING_EMULATOR
# (qemu-user-static, called by its path: nothing is registered with the
# kernel's binfmt_misc), while the toolkit's code generators (moc) come
# from the host's own Qt packages. The emulated program finds its loader
# and libraries where Debian's multiarch packages put them, under /.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TOWERS_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TOWERS_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TOWERS_CROSS_TRIPLET})

# Libraries and packages only from the target's multiarch directories;
# programs (moc, pkg-config) only from the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH /)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TOWERS_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} /)

# Qt 6 looks for its host tools under QT_HOST_PATH when cross-compiling.
execute_process(COMMAND gcc -print-multiarch
    OUTPUT_VARIABLE towers_host_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QT_HOST_PATH /usr CACHE PATH "Where the host's Qt tools are")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${towers_host_multiarch}/cmake CACHE PATH
    "Where the host's Qt tools' CMake packages are")
