// Fixture of the sound tests: a core without start-up over a temporary data
// folder (support/sound_core.h), a headless box recorder, and test parts that
// record what the sound system does with them: a music system, position
// sources and listeners, and a recording back-end derived from the silent
// one.
#pragma once

#include "core/core_fixture.h"
#include "core/server/core_factory.h"
#include "foundation/fs_fixture.h"
#include "foundation/platform_services.h"
#include "sound/sound.h"
#include "support/sound_core.h"

#include <memory>
#include <string>
#include <vector>

namespace sound_test {

// A music system that counts what it is asked.
class CTestMusicSystem : public CMusicSystem {
public:
    int Update(float, float) override { return ++m_updates, 1; }
    int Stop() override { return ++m_stops, 1; }
    int PlayMusic(const char*, float, int32_t) override { return 1; }
    int MuteMusic(int32_t, float) override { return 1; }
    int IsMusicMuted() override { return 0; }
    void SetMusicVolume(float) override {}
    float GetMusicVolume() override { return 1.0f; }

    int m_updates = 0;
    int m_stops = 0;
};

// A fixed position for every context and channel; remembers the last request.
class CTestPosition : public CObjSndSpatialReqHandler {
public:
    int GetPosition(void* context, int32_t channel, Vec3* out) override
    {
        m_context = context;
        m_channel = channel;
        *out = m_position;
        return 1;
    }
    CBaseObject* GetSoundObject(void*) override { return m_object; }

    Vec3 m_position{0.0f, 0.0f, 0.0f};
    CBaseObject* m_object = nullptr;
    void* m_context = nullptr;
    int32_t m_channel = -1;
};

// A listener at a fixed place, or one that has no position.
class CTestListener : public CSndListenerQuery {
public:
    int GetListenerPos(Vec3* out) override
    {
        *out = m_position;
        return m_answers;
    }
    Vec3 m_position{0.0f, 0.0f, 0.0f};
    int m_answers = 1;
};

// The silent back-end with one-shots recorded: the arguments of each PlayOneShot3D and
// PlayOneShot2D and the pitch set on the emitter it hands out. It is no null system, so its tick
// updates the music.
class CRecordingSoundSystem : public CNULLSoundSystem {
public:
    struct t_one_shot {
        bool is_3d = false;
        std::string wave;
        uint32_t flags = 0;
        Vec3 position{0.0f, 0.0f, 0.0f};
        float min_dist = 0.0f, max_dist = 0.0f, rolloff = 0.0f, volume = 0.0f;
        bool duration_out = false;
        CBaseObject* owner = nullptr;
        int32_t reserved = 0;
        int loop = -1;
        float pitch = 0.0f;  // set on the emitter afterwards
    };

    using CNULLSoundSystem::CNULLSoundSystem;
    using CSoundSystem::PrecacheShaderWaves;

    int IsNullSystem() override { return 0; }
    CSoundEmitter* PlayOneShot3D(const char* wave, uint32_t flags, const Vec3* position, float min_dist,
                                 float max_dist, float rolloff, float volume, float* duration, CBaseObject* owner,
                                 int32_t reserved, int loop) override
    {
        m_played.push_back({true, wave, flags, *position, min_dist, max_dist, rolloff, volume, duration != nullptr,
                            owner, reserved, loop});
        return m_refuse ? nullptr : &m_emitter;
    }
    CSoundEmitter* PlayOneShot2D(const char* wave, uint32_t flags, float volume, float* duration, int loop) override
    {
        t_one_shot shot;
        shot.wave = wave;
        shot.flags = flags;
        shot.volume = volume;
        shot.duration_out = duration != nullptr;
        shot.loop = loop;
        m_played.push_back(shot);
        return m_refuse ? nullptr : &m_emitter;
    }
    int PrecacheSound(const char* wave) override
    {
        m_precached.emplace_back(wave);
        return 1;
    }
    int32_t GetCacheMemSize() override { return 5 * 1024; }

    std::vector<t_one_shot> m_played;
    std::vector<std::string> m_precached;
    bool m_refuse = false;  // the back-end refuses every sound

private:
    class CPitchEmitter : public CSoundEmitter {
    public:
        explicit CPitchEmitter(CRecordingSoundSystem& owner) : CSoundEmitter(nullptr), m_owner(owner) {}
        int SetPitch(float pitch) override
        {
            m_owner.m_played.back().pitch = pitch;
            return 1;
        }

    private:
        CRecordingSoundSystem& m_owner;
    };
    CPitchEmitter m_emitter{*this};
};

// A started kernel with a recording console and headless boxes, a temporary data folder and,
// once asked for, the core over it.
class SoundTest : public core_test::LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        SetPlatformServices(&m_services);
    }
    void TearDown() override
    {
        m_core.reset();
        SetPlatformServices(nullptr);
        LoggingTest::TearDown();
    }

    // Writes the bytes to the path under the data folder ('/' separators).
    void Write(const std::string& path, const std::string& bytes) { fixture::WriteFile(m_dir / path, bytes); }
    // The core, made on first use over the data folder as it is then.
    CSoundTestCore& Core()
    {
        if (!m_core)
            m_core = std::make_unique<CSoundTestCore>(m_dir.Root().c_str());
        return *m_core;
    }
    // A sound system of the class on the core (which owns it), after the core's own messages.
    template <typename TSound>
    TSound& MakeSound()
    {
        Core();
        TakeLines();
        auto* sound = new TSound(&Core());
        Core().AdoptSoundSystem(sound);
        return *sound;
    }

    fixture::TempDir m_dir;
    CHeadlessPlatformServices m_services;
    std::unique_ptr<CSoundTestCore> m_core;
};

} // namespace sound_test
