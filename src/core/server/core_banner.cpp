// The start banner of the log: build, working folder, machine and allocator.
// The build number is the project's version (CORVANE_VERSION_MAJOR and
// _MINOR, set by the build); date and time are the compilation's.
#include "foundation/object/base_object.h"
#include "foundation/os/cpu.h"

#include <string>

void LogCoreBanner(CBaseObject& out, const char* start_time, const char* working_dir)
{
    out.Log("CORE (Build #%d.%d,%s %s) : STARTED : %s", CORVANE_VERSION_MAJOR, CORVANE_VERSION_MINOR, __DATE__,
            __TIME__, start_time);
    out.Log("Cwd %s", working_dir);
    out.Log("Machine info %d MB RAM, %d CPUs, CPU %d MHz", int(GetPhysicalMemoryMB()), GetProcessorCount(),
            int(GetCpuMHz()));
    std::string features = GetCpuVendor();
    const struct {
        uint32_t bit;
        const char* name;
    } kFeatures[] = {{CPU_FEATURE_MMX, " MMX"}, {CPU_FEATURE_SSE, " SSE"}, {CPU_FEATURE_SSE2, " SSE2"}, {8, " 3DNOW"}};
    for (const auto& feature : kFeatures) {
        if (g_cpu_features & feature.bit)
            features += feature.name;
    }
    out.Log("CPU features: %s", features.c_str());
    out.Log("Using %s allocator", "FAST MALLOC");
    out.Log("Compiled with STL port");
    out.Log("Compiled with hash_map support");
    out.Log("Compiled with STL-custom allocator");
}
