// A silent sound system that records the one-shots the sound controllers
// start and what they do to them afterwards, for the controllers' tests and
// fuzz target. Names resolve through a table the test fills (name → kind: 0
// voice line, 1 sound file, 2 sound shader); anything else is unknown. Each
// one-shot gets an emitter of its own that logs its calls; StopAndRelease,
// and Finish (the sound ending by itself), free it, so the controllers'
// handles of it stop resolving.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/sound_emitter.h"
#include "sound/null/null_sound_system.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cine_support {

// One one-shot as it was started, and what happened to it since.
struct t_one_shot {
    int three_d = 0;
    std::string wave;
    uint32_t flags = 0;
    Vec3 position;
    float min_dist = 0.0f, max_dist = 0.0f, rolloff = 0.0f, volume = 0.0f;
    int32_t reserved = 0;
    // Calls on its emitter: "volume 0.5", "pitch 2", "position x y z", "orient ...", "cone a b g", "stop".
    std::vector<std::string> calls;
    bool alive = true;
};

class CRecordingSoundSystem : public CNULLSoundSystem {
public:
    explicit CRecordingSoundSystem(CEngineCore* core);
    ~CRecordingSoundSystem() override;

    int ResolveSound(const char* name, int32_t* kind) override;
    CSoundEmitter* PlayOneShot3D(const char* wave, uint32_t flags, const Vec3* position, float min_dist, float max_dist,
                                 float rolloff, float volume, float* duration, CBaseObject* owner, int32_t reserved,
                                 int loop) override;
    CSoundEmitter* PlayOneShot2D(const char* wave, uint32_t flags, float volume, float* duration, int loop) override;

    // The one-shot ends by itself: its emitter is freed (nothing when it is gone already).
    void Finish(size_t index);
    // The one-shots still playing.
    int CountAlive() const;
    // Frees every emitter and forgets every one-shot.
    void Reset();

    std::map<std::string, int32_t> m_kinds;
    std::vector<t_one_shot> m_shots;

private:
    class CEmitter;
    friend class CEmitter;
    CSoundEmitter* Start(t_one_shot shot);

    std::map<size_t, std::unique_ptr<CEmitter>> m_emitters;  // by index into m_shots
};

}  // namespace cine_support
