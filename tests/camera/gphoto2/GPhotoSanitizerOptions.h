// Under AddressSanitizer, the stacks of allocations are unwound in full in the
// programs that run libgphoto2: its drivers are built without frame pointers,
// and a leak the library keeps is only told from ours (and left out, see
// views/widgets/SanitizerDefaults.h) by the library's frames further down.
#pragma once

extern "C" __attribute__((used)) inline const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
