// CEffectEvents: turns the physics simulation's events into sounds. Impacts
// between two physical scene objects play the contact sound the materials of
// the two surfaces call for, rate-limited per pair of objects and faded with
// the impact's strength; effect events play the sounds of ejected shells and
// of breaking glass. The core makes it right after the sound system and keeps
// that sound system; the sound system's tick purges old impact times and
// moves the sounds that follow their objects (glass, impacts) along: the
// effects keep the position source of each such sound for as long as the
// sound plays.
#pragma once

#include "core/effects/sound_positions.h"
#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CEngineCore;
class CSoundEmitter;
class CSoundSystemIface;

// An impact between two scene objects, as the physics simulation reports it.
struct t_impact_record {
    CBaseObject* a = nullptr;
    CBaseObject* b = nullptr;
    // The first contact: position (0-2), normal (3-5), penetration depth (6), impact strength (7).
    const float* contact = nullptr;
    int32_t count = 0;  // contacts
};

// An effect event of a scene object.
struct t_effect_record {
    enum EKind : int32_t { GLASS_BREAK, PISTOL_SHELL, RIFLE_SHELL, SHOTGUN_SHELL, KIND_COUNT };

    CBaseObject* object = nullptr;
    int32_t kind = GLASS_BREAK;
    Vec3 position;
};

class CEffectEvents : public CBaseObject {
public:
    static constexpr float kViewerRange = 150.0f;   // impacts farther from the viewer are silent
    static constexpr float kPairInterval = 0.4f;    // seconds of game time between sounds of one pair
    static constexpr float kForgetAfter = 45.0f;    // seconds after which a pair's time is purged
    static constexpr int kStrengthIndex = 7;

    // Keeps the core and the sound system it has now (none: nothing plays).
    explicit CEffectEvents(CEngineCore* core);

    // Plays the impact's contact sound → 1; 0 when an agent takes part or object A has no
    // material. Without a record, contacts or either object nothing happens.
    virtual int OnImpact(const t_impact_record* impact);
    // Plays the shell or glass sound of the record's kind (other kinds: nothing) → 1.
    virtual int OnEffectEvent(CBaseObject* object, const t_effect_record* record);
    // Forgets every pair whose last impact sound is more than kForgetAfter seconds of game time old.
    void PurgeImpactTimes();
    int GetImpactPairCount() const { return int(m_impact_times.size()); }
    // Sets every playing sound that follows an object to where the object is now (out of the
    // world once it is gone); forgets the sounds that ended.
    void MoveFollowingSounds();
    int GetFollowingSoundCount() const { return int(m_following.size()); }

private:
    // The unordered pair of two objects.
    using t_pair_key = std::pair<const CBaseObject*, const CBaseObject*>;
    // A playing sound that follows an object, and the position source it was started with.
    struct t_following_sound {
        CObjRef emitter;
        std::unique_ptr<CObjectSoundPosition> position;
    };

    // Plays the shader at the object, keeping the position source while the sound plays → the
    // emitter, or null.
    CSoundEmitter* PlayAtObject(const char* shader, CBaseObject* object, CSndListenerQuery* listener);

    // 1 when the rate limit lets the pair sound now (and records now); 0 to stay silent.
    int PassRateLimit(const CBaseObject* a, const CBaseObject* b);
    // 1 when a weak impact of A is thinned out by its speeds.
    int IsThinnedOut(CBaseObject* a);

    CEngineCore* m_core;
    CSoundSystemIface* m_sound;
    std::map<t_pair_key, float> m_impact_times;
    std::vector<t_following_sound> m_following;
};
