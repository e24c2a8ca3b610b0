// SPDX-License-Identifier: MIT
// Linked into every program of the sanitizer build: a report ends the
// process with a status of its own sanitizer's, so that a test's failure
// says which one fired. The sanitizers share one exit status setting
// (ASan's, LSan's and UBSan's options all set the same one), so the
// status is chosen here, when the runtime dies, from the hook the
// reporting sanitizer called first; a leak report calls none.

#include <sanitizer/common_interface_defs.h>

#include <unistd.h>

#include "sanitizerexitstatus.h"

namespace {

int status = SanitizerExitStatus::Leak;

void dieWithStatus()
{
    _exit(status);
}

struct Registration {
    Registration() { __sanitizer_set_death_callback(dieWithStatus); }
};

const Registration registration;

} // namespace

// The runtimes' own hooks, called as a report begins.
extern "C" void __asan_on_error()
{
    status = SanitizerExitStatus::Address;
}

extern "C" void __ubsan_on_report()
{
    if (status == SanitizerExitStatus::Leak)
        status = SanitizerExitStatus::UndefinedBehaviour;
}
