// Threads, critical sections and dynamic libraries of the os layer.
#pragma once

typedef unsigned (*t_thread_routine)(void* argument);

struct t_thread;
struct t_critical_section;

// A new thread that runs routine(argument) once resumed; null when the system refuses.
t_thread* ThreadCreate(t_thread_routine routine, void* argument);
// Decrements the suspend count; the thread starts when it reaches 0. Returns 1.
int ThreadResume(t_thread* thread);
// Lets the thread run on by itself (neither waits nor terminates it) and frees
// the object; a thread never resumed ends without running its routine.
int ThreadClose(t_thread* thread);

// Recursive lock for data shared between threads.
t_critical_section* CriticalSectionNew();
void CriticalSectionFree(t_critical_section* section);
void CriticalSectionEnter(t_critical_section* section);
void CriticalSectionLeave(t_critical_section* section);

// A loaded dynamic library's handle, or null.
void* LoadDynLib(const char* file_name);
// The address of an exported routine of the library, or null.
void* GetDynLibProc(const char* name, void* library);
void FreeDynLib(void* library);
// 1 when a library of that name is already loaded in the process.
int IsModuleLoaded(const char* module_name);
