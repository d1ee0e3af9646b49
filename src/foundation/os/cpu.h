// Processor services of the os layer: the x87 precision-control stack,
// processor identification and clock, processor count, physical memory,
// memory fill and sleeping.
#pragma once

#include <cstddef>
#include <cstdint>

// Processor feature bits set by DetectCpuFeatures.
enum ECpuFeature {
    CPU_FEATURE_MMX = 1,
    CPU_FEATURE_SSE = 2,
    CPU_FEATURE_SSE2 = 4,
};
extern uint32_t g_cpu_features;

// Saves the x87 control word on a 32-deep stack; asserts when it is full.
void PushFPUPrecision();
// Loads the word pushed last; asserts when the stack is empty.
void PopFPUPrecision();
// Precision control (bits 8-9) to 24-bit / 53-bit mantissa, other bits kept.
// On x86-64 arithmetic runs on SSE, so only long double work feels them.
void SetFPUPrecisionSingle();
void SetFPUPrecisionDouble();
// The current x87 control word.
uint16_t GetFPUControlWord();

// CPUID function 1: sets g_cpu_features and returns the raw EDX flags.
uint32_t DetectCpuFeatures();
// CPUID function 0: the 12-character vendor identification.
const char* GetCpuVendor();
// Processor clock in MHz, determined on first use and cached.
uint32_t GetCpuMHz();
int GetProcessorCount();
uint32_t GetPhysicalMemoryMB();

// Fills memory; callers pass 0. With SSE, lengths above 16 use
// non-temporal stores for the whole 16-byte blocks.
void FastMemset(void* destination, int value, size_t length);

void SleepMs(uint32_t milliseconds);
