# SPDX-License-Identifier: MIT
# 32-bit ARM with hardware floating point (Debian's armhf) cross build on an
# x86-64 Debian host, with crossbuild-essential-armhf and the toolkit's
# multiarch :armhf packages.
set(TOWERS_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
