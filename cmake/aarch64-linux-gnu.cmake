# SPDX-License-Identifier: MIT
# 64-bit ARM (Debian's arm64) cross build on an x86-64 Debian host, with
# crossbuild-essential-arm64 and the toolkit's multiarch :arm64 packages.
set(TOWERS_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
