# SPDX-License-Identifier: MIT
# 32-bit x86 build on an x86-64 Debian host with multiarch :i386 packages.
# The programs run natively on the host, so Qt's own host tools (moc) serve
# both architectures and nothing here counts as cross-compiling.
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
