/*
 * Wraps standard threads, recursive mutexes and the dlopen family behind plain functions and
 * opaque handles. A new thread starts at once but blocks on its gate until ThreadResume or
 * ThreadClose opens it. The gate is shared, because ThreadClose frees the t_thread while the
 * thread may still be using the gate.
 */
#include "foundation/os/threads.h"

#include "foundation/kernel/debug_output.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <dlfcn.h>

struct t_thread {
    // Start gate shared by the thread object and the thread itself.
    struct t_start_gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool resumed = false;
        bool closed = false;
    };

    std::thread thread;
    std::shared_ptr<t_start_gate> gate;
    int suspend_count = 1;
};

struct t_critical_section {
    std::recursive_mutex mutex;
};

t_thread* ThreadCreate(t_thread_routine routine, void* argument)
{
    auto* object = new t_thread;
    object->gate = std::make_shared<t_thread::t_start_gate>();
    try {
        object->thread = std::thread([gate = object->gate, routine, argument] {
            {
                std::unique_lock<std::mutex> lock(gate->mutex);
                // The predicate covers a resume or close that came before this wait, as well as
                // spurious wake-ups.
                gate->changed.wait(lock, [&] { return gate->resumed || gate->closed; });
                // resumed is tested rather than closed, so a thread resumed and then closed before
                // it wakes still runs its routine.
                if (!gate->resumed)
                    return;
            }
            routine(argument);
        });
    } catch (const std::system_error& error) {
        DebugPrintf("ThreadCreate: the system refused a thread: %s\n", error.what());
        // The std::thread is still empty after the throw, so destroying it is allowed.
        delete object;
        return nullptr;
    }
    return object;
}

int ThreadResume(t_thread* thread)
{
    if (!thread)
        return 0;
    // The count starts at 1, so the first call opens the gate; further calls find 0 and change
    // nothing.
    if (thread->suspend_count > 0 && --thread->suspend_count == 0) {
        std::lock_guard<std::mutex> lock(thread->gate->mutex);
        thread->gate->resumed = true;
        thread->gate->changed.notify_all();
    }
    return 1;
}

int ThreadClose(t_thread* thread)
{
    if (!thread)
        return 0;
    {
        std::lock_guard<std::mutex> lock(thread->gate->mutex);
        thread->gate->closed = true;
        thread->gate->changed.notify_all();
    }
    // Destroying a joinable std::thread would terminate the program, so it is detached before the
    // delete.
    thread->thread.detach();
    delete thread;
    return 1;
}

t_critical_section* CriticalSectionNew()
{
    return new t_critical_section;
}

void CriticalSectionFree(t_critical_section* section)
{
    delete section;
}

void CriticalSectionEnter(t_critical_section* section)
{
    section->mutex.lock();
}

void CriticalSectionLeave(t_critical_section* section)
{
    section->mutex.unlock();
}

void* LoadDynLib(const char* file_name)
{
    // RTLD_NOW makes unresolved functions fail here rather than at their first call.
    void* library = file_name ? dlopen(file_name, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!library)
        DebugPrintf("LoadDynLib: cannot load \"%s\"\n", file_name ? file_name : "");
    return library;
}

void* GetDynLibProc(const char* name, void* library)
{
    return name && library ? dlsym(library, name) : nullptr;
}

void FreeDynLib(void* library)
{
    if (library)
        dlclose(library);
}

int IsModuleLoaded(const char* module_name)
{
    void* library = module_name ? dlopen(module_name, RTLD_LAZY | RTLD_NOLOAD) : nullptr;
    if (!library)
        return 0;
    // A successful dlopen adds a reference even with RTLD_NOLOAD; this gives it back.
    dlclose(library);
    return 1;
}
