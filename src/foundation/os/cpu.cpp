/*
 * Reads processor and machine facts from CPUID, the registry, the kernel and the time-stamp
 * counter, and adjusts the x87 control word. Precision changes go through a fixed stack: push
 * saves the current word, a setter alters its precision bits, and pop loads the saved word back,
 * so pushes and pops must pair up. FastMemset consults the feature mask, which is zero until
 * DetectCpuFeatures runs, so detection has to come first for the streaming path to be taken.
 */
#include "foundation/os/cpu.h"

#include "foundation/kernel/assert.h"
#include "foundation/os/registry.h"
#include "foundation/os/timer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/sysinfo.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#include <x86intrin.h>
#define CV_HAS_X86 1
#else
#define CV_HAS_X86 0
#endif

uint32_t g_cpu_features = 0;

namespace {
const int kFpuStackSize = 32;
uint16_t g_fpu_stack[kFpuStackSize];
// Number of saved words and also the index of the next free slot, so it stays within 0 to 32.
int g_fpu_depth = 0;
char g_cpu_vendor[13];
uint32_t g_cpu_mhz = 0;

#if !CV_HAS_X86
// Holds the control word on builds without x86, so that push, set and pop still round-trip.
uint16_t g_fpu_control_word = 0x037F;
#endif

void LoadFPUControlWord(uint16_t word)
{
#if CV_HAS_X86
    __asm__ volatile("fldcw %0" : : "m"(word));
#else
    g_fpu_control_word = word;
#endif
}

void SetPrecisionField(uint16_t field)
{
    // Clears bits 8-9 first, because OR alone could not turn a set bit off: 0x037F becomes 0x007F,
    // and with field 0x0200 the result is 0x027F.
    LoadFPUControlWord(static_cast<uint16_t>((GetFPUControlWord() & ~0x0300u) | field));
}

// The clock of the first processor from the kernel's CPU information, or 0.
uint32_t ReadKernelCpuMHz()
{
    FILE* file = std::fopen("/proc/cpuinfo", "r");
    if (!file)
        return 0;
    char line[256];
    double mhz = 0.0;
    while (std::fgets(line, sizeof(line), file)) {
        if (std::strncmp(line, "cpu MHz", 7) == 0) {
            const char* colon = std::strchr(line, ':');
            if (colon)
                mhz = std::atof(colon + 1);
            break;
        }
    }
    std::fclose(file);
    return mhz > 0.0 ? static_cast<uint32_t>(mhz) : 0;
}

#if CV_HAS_X86
// The millisecond tick: whole milliseconds of the program clock.
uint32_t GetTickMs() { return static_cast<uint32_t>(GetTimeMs()); }

// Spins until the tick differs from the one seen on entry, so the caller resumes just after a
// millisecond boundary.
uint32_t WaitForTickChange()
{
    uint32_t start = GetTickMs();
    uint32_t now;
    while ((now = GetTickMs()) == start) {
    }
    return now;
}

// Time-stamp counter over one millisecond tick, up to four tries.
uint32_t MeasureCpuMHz()
{
    uint32_t mhz = 0;
    // A result of 100 MHz or less is measured again; the fourth one stands whatever it is.
    for (int attempt = 0; attempt < 4 && mhz <= 100; ++attempt) {
        // Lines the start up with a tick edge; without this wait the interval would be a partial
        // millisecond.
        WaitForTickChange();
        uint64_t start = __rdtsc();
        WaitForTickChange();
        uint64_t end = __rdtsc();
        // Cycles per millisecond divided by 1000 are MHz, and the added 500 rounds to nearest:
        // 2,999,600 cycles give 3000.
        mhz = static_cast<uint32_t>((end - start + 500) / 1000);
    }
    return mhz;
}
#else
uint32_t MeasureCpuMHz()
{
    return 0;
}
#endif
}  // namespace

uint16_t GetFPUControlWord()
{
#if CV_HAS_X86
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
#else
    return g_fpu_control_word;
#endif
}

void PushFPUPrecision()
{
    if (g_fpu_depth >= kFpuStackSize) {
        AssertFailed(__FILE__, __LINE__);
        return;
    }
    g_fpu_stack[g_fpu_depth++] = GetFPUControlWord();
}

void PopFPUPrecision()
{
    if (g_fpu_depth <= 0) {
        AssertFailed(__FILE__, __LINE__);
        return;
    }
    LoadFPUControlWord(g_fpu_stack[--g_fpu_depth]);
}

void SetFPUPrecisionSingle()
{
    SetPrecisionField(0x0000);
}

void SetFPUPrecisionDouble()
{
    SetPrecisionField(0x0200);
}

uint32_t DetectCpuFeatures()
{
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
#if CV_HAS_X86
    // If function 1 is not supported, the registers keep their zeros and no feature is reported.
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
#endif
    const uint32_t kBits[3][2] = {{23, CPU_FEATURE_MMX}, {25, CPU_FEATURE_SSE}, {26, CPU_FEATURE_SSE2}};
    g_cpu_features = 0;
    for (const auto& bit : kBits)
        if ((edx >> bit[0]) & 1u)
            g_cpu_features |= bit[1];
    return edx;
}

const char* GetCpuVendor()
{
    uint32_t eax = 0, regs[3] = {0, 0, 0};
#if CV_HAS_X86
    __get_cpuid(0, &eax, &regs[0], &regs[2], &regs[1]);  // EBX, EDX, ECX in text order
#endif
    std::memcpy(g_cpu_vendor, regs, 12);
    g_cpu_vendor[12] = 0;
    return g_cpu_vendor;
}

uint32_t GetCpuMHz()
{
    // Zero means not known yet. The busy-wait measurement comes last because it takes whole ticks;
    // if every source gives 0, the next call tries them all again.
    if (g_cpu_mhz == 0) {
        char value[32];
        if (ReadRegistryValue("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz", value,
                              sizeof(value)))
            g_cpu_mhz = static_cast<uint32_t>(std::atoi(value));
        if (g_cpu_mhz == 0)
            g_cpu_mhz = ReadKernelCpuMHz();
        if (g_cpu_mhz == 0)
            g_cpu_mhz = MeasureCpuMHz();
    }
    return g_cpu_mhz;
}

int GetProcessorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

uint32_t GetPhysicalMemoryMB()
{
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return 0;
    // The product is formed in 64 bits before the shift turns bytes into megabytes: 4194304 units
    // of 4096 bytes give 16384.
    return static_cast<uint32_t>((static_cast<uint64_t>(info.totalram) * info.mem_unit) >> 20);
}

void FastMemset(void* destination, int value, size_t length)
{
    unsigned char* bytes = static_cast<unsigned char*>(destination);
#if CV_HAS_X86
    if ((g_cpu_features & CPU_FEATURE_SSE) && length > 16) {
        // Rounds down to a multiple of 16: of 100 bytes the loop writes 96 in twelve 8-byte steps,
        // and the memset after it covers the last 4.
        size_t blocks = length & ~size_t(15);
        uint32_t word = static_cast<uint32_t>(value);
        long long pattern = static_cast<long long>(uint64_t(word) << 32 | word);
        for (size_t i = 0; i < blocks; i += 8) {
            long long* slot = reinterpret_cast<long long*>(bytes + i);
            if (reinterpret_cast<uintptr_t>(slot) % 8 == 0)
                _mm_stream_si64(slot, pattern);
            else
                std::memcpy(slot, &pattern, 8);
        }
        // Non-temporal stores are weakly ordered; the fence makes them visible before any store
        // that follows.
        _mm_sfence();
        std::memset(bytes + blocks, value, length - blocks);
        return;
    }
#endif
    std::memset(bytes, value, length);
}

void SleepMs(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

#undef CV_HAS_X86
