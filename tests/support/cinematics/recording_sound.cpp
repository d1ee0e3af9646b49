/*
 * Records started sounds and every later call on them without playing anything. Both play methods
 * fill a t_one_shot and pass it to Start, which stores it and makes an emitter tied to it by
 * index. The emitter writes its calls into that record through the owner. Finish frees the emitter
 * but keeps the record, so a test can still read the history of a sound that has ended; only Reset
 * drops records and lets indices begin at 0 again.
 */
#include "support/cinematics/recording_sound.h"

#include <cstdio>

namespace cine_support {

// Holds an index, not a pointer to its record, because m_shots may move its elements when another
// sound starts.
class CRecordingSoundSystem::CEmitter : public CSoundEmitter {
public:
    CEmitter(CRecordingSoundSystem* owner, size_t index) : CSoundEmitter(nullptr), m_owner(owner), m_index(index) {}
    int SetPosition(const Vec3* p) override { return Note("position", p->x, p->y, p->z); }
    // One call logs two lines, "front" and then "up".
    int SetOrientation(const Vec3* front, const Vec3* up) override
    {
        Note("front", front->x, front->y, front->z);
        return Note("up", up->x, up->y, up->z);
    }
    int SetCone(float inner, float outer, float gain) override { return Note("cone", inner, outer, gain); }
    int SetVolume(float volume) override { return Note("volume", volume); }
    int SetPitch(float pitch) override { return Note("pitch", pitch); }
    int StopAndRelease() override
    {
        // Logged first, because Finish destroys this emitter; after that no member may be touched,
        // so the answer is a constant.
        m_owner->m_shots[m_index].calls.push_back("stop");
        m_owner->Finish(m_index);  // deletes this
        return 1;
    }

private:
    template <typename... TValues>
    int Note(const char* what, TValues... values)
    {
        std::string line = what;
        // Turns the arguments into one list of floats to loop over. "%g" drops trailing zeros: a
        // volume of 0.5 logs "volume 0.5", a pitch of 2 logs "pitch 2".
        for (float value : {float(values)...}) {
            char number[32];
            std::snprintf(number, sizeof(number), " %g", double(value));
            line += number;
        }
        m_owner->m_shots[m_index].calls.push_back(line);
        return 1;
    }

    CRecordingSoundSystem* m_owner;
    size_t m_index;
};

CRecordingSoundSystem::CRecordingSoundSystem(CEngineCore* core) : CNULLSoundSystem(core) {}

// Defined here, where CEmitter is complete, since destroying the map deletes emitters.
CRecordingSoundSystem::~CRecordingSoundSystem() = default;

int CRecordingSoundSystem::ResolveSound(const char* name, int32_t* kind)
{
    auto found = name ? m_kinds.find(name) : m_kinds.end();
    // An unknown or null name answers 0 and leaves *kind as it was.
    if (found == m_kinds.end())
        return 0;
    *kind = found->second;
    return 1;
}

CSoundEmitter* CRecordingSoundSystem::Start(t_one_shot shot)
{
    // Taken before the push, so it is the new record's own position: 0 for the first sound.
    const size_t index = m_shots.size();
    m_shots.push_back(std::move(shot));
    auto emitter = std::make_unique<CEmitter>(this, index);
    CSoundEmitter* answer = emitter.get();
    m_emitters[index] = std::move(emitter);
    return answer;
}

CSoundEmitter* CRecordingSoundSystem::PlayOneShot3D(const char* wave, uint32_t flags, const Vec3* position,
                                                    float min_dist, float max_dist, float rolloff, float volume, float*,
                                                    CBaseObject*, int32_t reserved, int)
{
    t_one_shot shot;
    shot.three_d = 1;
    shot.wave = wave ? wave : "";
    shot.flags = flags;
    // A null position is recorded as a default Vec3, just as a null wave becomes an empty string.
    shot.position = position ? *position : Vec3();
    shot.min_dist = min_dist;
    shot.max_dist = max_dist;
    shot.rolloff = rolloff;
    shot.volume = volume;
    shot.reserved = reserved;
    return Start(std::move(shot));
}

CSoundEmitter* CRecordingSoundSystem::PlayOneShot2D(const char* wave, uint32_t flags, float volume, float*, int)
{
    t_one_shot shot;
    shot.wave = wave ? wave : "";
    shot.flags = flags;
    shot.volume = volume;
    return Start(std::move(shot));
}

void CRecordingSoundSystem::Finish(size_t index)
{
    // An index past the end changes nothing, and erasing a key that is already gone does nothing,
    // so finishing twice is harmless.
    if (index < m_shots.size())
        m_shots[index].alive = false;
    m_emitters.erase(index);
}

int CRecordingSoundSystem::CountAlive() const { return int(m_emitters.size()); }

void CRecordingSoundSystem::Reset()
{
    m_emitters.clear();
    m_shots.clear();
}

}  // namespace cine_support
