/*
 * Holds the process-wide sound provider and creates the mixing object through it, turning failures
 * into a negative code, a null result and a debug message.
 */
#include "platform/a3d/a3d.h"

#include "foundation/kernel/debug_output.h"

namespace {

IA3dProvider* g_a3d_provider = nullptr;

} // namespace

const char* A3dErrorName(t_a3d_result result)
{
    if (result == kA3dMemoryAllocation)
        return "A3DERROR_MEMORY_ALLOCATION";
    if (result == kA3dIncorrectFormat)
        return "A3DERROR_INCORRECT_FORMAT_SPECIFIED";
    return "A3DERROR_UNKNOWN";
}

IA3dProvider* SetA3dProvider(IA3dProvider* provider)
{
    // The earlier provider is handed back, not deleted, so a caller can reinstall it later.
    IA3dProvider* before = g_a3d_provider;
    g_a3d_provider = provider;
    return before;
}

t_a3d_result A3dCreate(uint32_t features, IA3dRoot** out)
{
    if (!out) {
        DebugOutput("IA3dUtil::A3dCreate() - ppA3d is NULL.\n");
        return kA3dPointer;
    }
    *out = nullptr;
    const t_a3d_result result = g_a3d_provider ? g_a3d_provider->Create(features, out) : kA3dClassNotRegistered;
    // A provider that reports success but delivers no object is treated as a failure, with
    // kA3dClassNotRegistered as the code.
    if (result < 0 || !*out) {
        *out = nullptr;
        DebugOutput("IA3dUtil::A3dCreate() - Failed to CoCreate() IA3d interface.\n");
        return result < 0 ? result : kA3dClassNotRegistered;
    }
    return kA3dOk;
}
