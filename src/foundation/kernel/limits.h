// Bounds of the kernel's formatting buffers. Every formatting is cut to its
// buffer; a longer text loses its tail, nothing is ever written past the end.
#pragma once

#include <cstddef>

// Output operations (Error, Log, Status and wide forms), fatal errors: characters incl. terminator.
constexpr size_t kMessageSize = 4096;
// Kernel record's print hooks.
constexpr size_t kKernelPrintSize = 1024;
// One HTML log paragraph's message: room for a full output message and its time stamp.
constexpr size_t kHtmlMessageSize = kMessageSize + 64;
