// The kernel record: what exists before the core and outlives it — the core
// pointer the output channels read, the print hooks, the fatal-error boxes and
// the abort-signal handler.
#pragma once

#include "foundation/foundation_imports.h"

// The kernel record (created by KernelStartup, freed by KernelShutdown).
struct t_kernel {
    void (*abort_handler)(int signal);                       // installed for the abort signal
    IKernelCore* core;                                       // set by the core at start-up, cleared at shutdown
    void (*print)(const char* format, ...);                  // formats (bounded) and discards
    void (*print_w)(const char16_t* format, ...);            // the same for 16-bit text
    void (*fatal)(const char* format, ...);                  // FatalError
    void (*fatal_w)(const char16_t* format, ...);            // FatalErrorW
    void (*print2)(const char* format, ...);                 // the same operation as print
    void (*print_w2)(const char16_t* format, ...);           // the same operation as print_w
    void* reserved;                                          // null
};

// The kernel record, or null before KernelStartup and after KernelShutdown.
extern t_kernel* g_kernel;

// Creates and fills the kernel record and installs the abort-signal handler (shutdown, exit code 3).
void KernelStartup();

// Dumps leftover shared strings as Log lines, restores the abort signal and frees the record.
void KernelShutdown();

// The core stored in the kernel record; null without a record or before the core exists.
IKernelCore* GetKernelCore();

// Stores the core in the kernel record (null clears it); ignored without a record.
void SetKernelCore(IKernelCore* core);

// Shows the formatted text (bounded) in a message box and exits with -1.
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void FatalErrorW(const char16_t* format, ...);
