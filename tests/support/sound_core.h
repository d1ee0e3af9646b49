// CSoundTestCore: a core without start-up that has what the sound system and
// its streams read: a layered file system (over a data folder when one is
// given) with a read-only memory file system mounted in it, the resource
// translator, the string table of the core's constructor, and the factories
// of every linked subsystem. The sound tests, fuzz targets and benchmarks run
// on it (sound_test_support); who fills m_files includes memory_file_system.h.
#pragma once

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"

class CMemoryFileSystem;

class CSoundTestCore : public CEngineCore {
public:
    // The data folder (a trailing separator), or null for the memory files alone.
    explicit CSoundTestCore(const char* root);
    // Makes the object the core's sound system (deleted by Done), as start-up does.
    template <typename TSound>
    void AdoptSoundSystem(TSound* sound)
    {
        m_sound_system = {sound, sound};
    }
    // Puts a test factory in the place of the registered one of that name (the music system's).
    void ReplaceFactory(const char* name, CFunctionFactory::t_make make);

    CMemoryFileSystem* m_files;  // owned by the layered file system
};
