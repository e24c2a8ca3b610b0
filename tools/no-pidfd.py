#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# no-pidfd.py COMMAND...: runs COMMAND, and everything it starts, where
# waitid(P_PIDFD, ...) fails with EINVAL, as on a kernel before 5.4.
#
# Why: qemu 7.2's user-mode emulator (Debian 12) passes that call through
# to the kernel, so the toolkit's QProcess concludes that pidfds work, but
# then rejects the clone(CLONE_PIDFD) that follows with EINVAL: every child
# process of an emulated Qt program fails to start ("Resource error (fork
# failure): Invalid argument"), and Qt 5.15 even reports pid -1 for it.
# Made to fail, the probe sends the toolkit down its plain fork() path,
# which the emulator supports. Nothing else in the emulated runs calls
# waitid with P_PIDFD; tools/emulate.sh starts every emulated run here.
# Debian 13's qemu (10.0) starts such children without this: there the
# filter only costs the toolkit its pidfd, which the tests do not need.
import ctypes
import os
import struct
import sys

PR_SET_NO_NEW_PRIVS = 38
PR_SET_SECCOMP = 22
SECCOMP_MODE_FILTER = 2
AUDIT_ARCH_X86_64 = 0xC000003E
NR_WAITID_X86_64 = 247
P_PIDFD = 3
EINVAL = 22
SECCOMP_RET_ALLOW = 0x7FFF0000
SECCOMP_RET_ERRNO = 0x00050000

# Classic BPF over struct seccomp_data: nr at 0, arch at 4, args from 16.
BPF_LD_W_ABS = 0x20
BPF_JEQ_K = 0x15
BPF_RET_K = 0x06


def statement(code, k):
    return struct.pack("HBBI", code, 0, 0, k)


def jump(k, if_equal, if_not):
    """Compares the loaded word with k, and skips that many statements."""
    return struct.pack("HBBI", BPF_JEQ_K, if_equal, if_not, k)


def program():
    # The emulator itself is an x86-64 program: its system calls are the
    # ones filtered, whatever the emulated processor.
    return b"".join([
        statement(BPF_LD_W_ABS, 4),
        jump(AUDIT_ARCH_X86_64, 0, 4),
        statement(BPF_LD_W_ABS, 0),
        jump(NR_WAITID_X86_64, 0, 2),
        statement(BPF_LD_W_ABS, 16),
        jump(P_PIDFD, 1, 0),
        statement(BPF_RET_K, SECCOMP_RET_ALLOW),
        statement(BPF_RET_K, SECCOMP_RET_ERRNO | EINVAL),
    ])


def main():
    if len(sys.argv) < 2:
        print("usage: no-pidfd.py COMMAND...", file=sys.stderr)
        return 2
    if os.uname().machine != "x86_64":
        print("no-pidfd.py: only for x86-64 hosts", file=sys.stderr)
        return 2
    code = program()
    filter_buffer = ctypes.create_string_buffer(code, len(code))

    class SockFprog(ctypes.Structure):
        _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.c_void_p)]

    fprog = SockFprog(len(code) // 8, ctypes.addressof(filter_buffer))
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 or \
            libc.prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, ctypes.byref(fprog), 0, 0) != 0:
        print("no-pidfd.py: cannot install the filter: "
              + os.strerror(ctypes.get_errno()), file=sys.stderr)
        return 1
    try:
        os.execvp(sys.argv[1], sys.argv[1:])
    except OSError as error:
        print(f"no-pidfd.py: {sys.argv[1]}: {error.strerror}", file=sys.stderr)
        return 127


if __name__ == "__main__":
    sys.exit(main())
