// COpenALTable: an OpenAL library loaded at run time and its 87 entry points
// resolved by name (openal_entry_points.h), with one forwarder per entry
// point under the entry point's own name; a call through an unresolved entry
// point answers 0 (or does nothing). Extension entry points (loopback, EFX)
// are looked up afterwards through the library's own lookup; their absence
// never refuses a library. The table also carries the program's reader of
// WAVE files held in memory.
#pragma once

#include "foundation/object/base_object.h"
#include "sound/openal/openal_entry_points.h"

#include <cstddef>
#include <cstdint>

class COpenALTable : public CBaseObject {
public:
    COpenALTable() = default;
    // Unloads the library.
    ~COpenALTable() override { Unload(); }
    COpenALTable(const COpenALTable&) = delete;
    COpenALTable& operator=(const COpenALTable&) = delete;

    // Unloads what is loaded, loads the library (a path or a plain name for the system's search)
    // and resolves every entry point in table order → 1; 0 with the table empty and the library
    // unloaded when it does not load or lacks any entry point.
    int Load(const char* path);
    // Frees the library and clears the table.
    void Unload();
    int IsLoaded() const { return m_library != nullptr; }

#define CV_OPENAL_FORWARDER(name, type)                 \
    template <typename... A>                            \
    auto name(A... args) const                          \
    {                                                   \
        return Call(m_##name, args...);                 \
    }
    CV_OPENAL_ENTRY_POINTS(CV_OPENAL_FORWARDER)
#undef CV_OPENAL_FORWARDER

    // A device extension's entry point of that name (alcGetProcAddress on the device), or null.
    template <typename T>
    T GetDeviceProc(ALCdevice* device, const char* name) const
    {
        return reinterpret_cast<T>(alcGetProcAddress(device, name));
    }
    // A context extension's entry point of that name (alGetProcAddress; a context is current).
    template <typename T>
    T GetProc(const char* name) const
    {
        return reinterpret_cast<T>(alGetProcAddress(name));
    }

    // Reads a WAVE file held in memory (more than 43 bytes, RIFF at 0, WAVE at 8, data at 36, the
    // samples from 44) → 1 with the OpenAL format (0x1100 mono 8-bit, 0x1101 mono 16-bit, 0x1102
    // stereo 8-bit, 0x1103 stereo 16-bit), a new copy of the samples (null when memory runs out;
    // free with UnloadWAV), their size, the frequency and loop 0; 0 for another layout or format.
    // A data size beyond the memory is cut to what is there; sizes are whole sample frames.
    static int LoadWAVMemory(const void* memory, size_t size, ALenum* format, void** data, ALsizei* data_size,
                             ALsizei* frequency, ALboolean* loop);
    // Frees samples that LoadWAVMemory allocated → 1.
    static int UnloadWAV(ALenum format, void* data, ALsizei size, ALsizei frequency);

private:
    template <typename R, typename... P, typename... A>
    static R Call(R (*entry)(P...), A... args)
    {
        if (!entry)
            return R();
        return entry(args...);
    }

    void Clear();

    void* m_library = nullptr;
#define CV_OPENAL_POINTER(name, type) type m_##name = nullptr;
    CV_OPENAL_ENTRY_POINTS(CV_OPENAL_POINTER)
#undef CV_OPENAL_POINTER
};
