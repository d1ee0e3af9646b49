// A silent sound system for the vehicles' tests that hands out sound ids 1, 2, ... and writes
// one line for each call made on them: "create <wave> <flags>", "distances <id> <min> <max>",
// "volume <id> <v>", "pitch <id> <p>", "position <id> <x> <y> <z>", "play <id> <play> <loop>",
// "release <id>".
#pragma once

#include "../foundation/fs_fixture.h"

#include "core/translator/resource_translator.h"
#include "sound/null/null_sound_system.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gameobjects_test {

class CSoundIdRecorder : public CNULLSoundSystem {
public:
    using CNULLSoundSystem::CNULLSoundSystem;

    t_sound_id CreateSoundEmitter(const char* wave, uint32_t flags) override
    {
        Log("create %s %u", wave, unsigned(flags));
        return ++m_last;
    }
    void ReleaseSound(t_sound_id id) override { Log("release %u", unsigned(id)); }
    int SetPlaying(t_sound_id id, int play, int loop) override
    {
        Log("play %u %d %d", unsigned(id), play, loop);
        return 1;
    }
    int SetSoundPosition(t_sound_id id, const Vec3* p) override
    {
        Log("position %u %g %g %g", unsigned(id), double(p->x), double(p->y), double(p->z));
        return 1;
    }
    void SetSoundDistances(t_sound_id id, float min_dist, float max_dist) override
    {
        Log("distances %u %g %g", unsigned(id), double(min_dist), double(max_dist));
    }
    void SetSoundVolume(t_sound_id id, float volume) override { Log("volume %u %g", unsigned(id), double(volume)); }
    int SetSoundPitch(t_sound_id id, float pitch) override
    {
        Log("pitch %u %g", unsigned(id), double(pitch));
        return 1;
    }
    // The lines since the last call.
    std::vector<std::string> Take() { return std::exchange(m_calls, {}); }

private:
    template <typename... TArgs>
    void Log(const char* format, TArgs... args)
    {
        char line[256];
        std::snprintf(line, sizeof(line), format, args...);
        m_calls.emplace_back(line);
    }

    t_sound_id m_last = 0;
    std::vector<std::string> m_calls;
};

// A vehicle test's sounds: its shader file written as given and read through a resource
// translator, and a recorder installed as the engine's sound system until Remove.
class CRecordedSounds {
public:
    // The core is a test core with its translator and sound system slots.
    template <typename TCore>
    CSoundIdRecorder& Install(TCore* engine, const std::string& shader_file, const std::string& shaders)
    {
        fixture::WriteFile(shader_file, shaders);
        m_translator = std::make_unique<CResourceTranslator>(engine);
        engine->m_translator = m_translator.get();
        m_sound = std::make_unique<CSoundIdRecorder>(engine);
        engine->m_sound = m_sound.get();
        return *m_sound;
    }
    template <typename TCore>
    void Remove(TCore* engine)
    {
        engine->m_sound = nullptr;
        m_sound.reset();
        engine->m_translator = nullptr;
        m_translator.reset();
    }
    CSoundIdRecorder* operator->() const { return m_sound.get(); }

private:
    std::unique_ptr<CResourceTranslator> m_translator;
    std::unique_ptr<CSoundIdRecorder> m_sound;
};

}  // namespace gameobjects_test
