// The limits of blocks running inside one another: their count, the stack the
// thread has left, and the one report when either is reached.
#include "script/compile/script_program.h"
#include "script/tree/run_ctx.h"

#include <cstdint>
#include <pthread.h>

int g_script_run_depth = 0;
uint32_t g_script_too_deep_reports = 0;

namespace {

// The lowest address the calling thread's stack may reach, or 0 when it is unknown.
uintptr_t StackLimit()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* low = nullptr;
    size_t size = 0;
    const int found = pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    return found == 0 ? reinterpret_cast<uintptr_t>(low) : 0;
}

}  // namespace

size_t ScriptStackLeft()
{
    // Looked up once per thread; 1 marks a thread whose limit is unknown.
    static thread_local uintptr_t limit = 0;
    if (!limit) {
        limit = StackLimit();
        if (!limit)
            limit = 1;
    }
    if (limit == 1)
        return SIZE_MAX;
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return here > limit ? here - limit : 0;
}

int ScriptReportTooDeep(const t_script_run_ctx& ctx, int32_t line)
{
    ++g_script_too_deep_reports;
    if (ctx.program)
        ctx.program->Error("Run-time error: Source file \"%s\" : blocks nested too deeply on line %d",
                           ctx.program->GetName(), line);
    return 1;
}
