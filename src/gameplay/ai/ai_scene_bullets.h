// The AI scene's flying bullets: the record of one bullet (registered as
// "CCustomAIScene::t_registered_bullet", every member serialised in its
// order) and the list of them in registration order with its saved form (the
// integer 1, the count, then each bullet's block). The AI scene registers
// bullets, advances them every frame and turns their hits into damage and
// impact effects (ai_scene_bullets.cpp); the record and the list are in
// ai_scene_bullet_record.cpp. Main thread only.
#pragma once

#include "foundation/rtti/factory_object.h"
#include "foundation/serialize/serialization.h"
#include "foundation/strings/shared_str.h"
#include "npc/agent/agent_records.h"

#include <cstdint>
#include <list>

class CCustomObject;
class CGameObject;

// One flying bullet. Flags the design keeps as floats (reflect, check_author_position) stay floats.
class CAISceneBullet : public CSerializableObject {
    CV_DECLARE_RTTI()

public:
    CAISceneBullet();

    uint32_t remove_flag = 0;
    CGameObjectRef author;  // saved by its scene object's name
    float start_time = 0.0f;
    float last_time = 0.0f;
    float start_pos[3] = {};
    float dir[3] = {};
    float velocity = 0.0f;
    float reflect = 0.0f;
    float check_author_position = 0.0f;
    CSharedStr weapon_id;
    float magnitude = 0.0f;
    float damage_multiplicator = 0.0f;
    float magnitude_fall_per_meter = 0.0f;
    float damage_fall_per_meter = 0.0f;
    float const_values_dist = 0.0f;
    int32_t generate_blood_fx = 0;  // a 32-bit boolean
    float min_damage_multiplicator = 0.0f;
    float max_damage_multiplicator = 0.0f;
    float bullet_trail_origin[3] = {};
    float bullet_trail_dir[3] = {};

    // What the flight needs of the shooter, worked out on the bullet's first frame and kept while
    // the author handle names the same object (not saved): an object's class, its scene object and
    // its sensation part do not change while it lives.
    struct t_shooter {
        const void* target = nullptr;  // what the handle resolved to; null before the first frame
        uint32_t serial = 0;           // the handle's serial, never reused in a run
        CGameObject* object = nullptr;
        CBaseObject* scene_object = nullptr;
        CCustomObject* character = nullptr;  // the sensation part of a character (NPC or player), else null
    };
    t_shooter m_shooter;
};

// The bullets in registration order and their saved form. A read empties the list first, takes
// whole bullets one by one and stops with false at the first that does not read; no count read
// from a stream allocates anything.
class CAISceneBulletList : public CSerialCustom {
public:
    bool Write(COStream* stream, void* context) override;
    bool Read(CIStream* stream, void* context) override;
    std::list<CAISceneBullet> bullets;
};
