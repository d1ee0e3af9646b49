// The rules game's saved records: bullet time, the screen plane, the dead
// camera, and the on-screen timers and counters with their keyed containers.
// Each record is a registered class (parent CSerializableObject) that also
// travels as an embedded member of the game (its own serialised block between
// braces). The containers write INTEGER 1, the count, then per record its key
// and its block; a read replaces the whole map and takes records one by one,
// so a failed read leaves only whole records.
#pragma once

#include "foundation/rtti/factory_object.h"
#include "foundation/serialize/serialization.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>
#include <map>

// A registered record that is also an embedded member (its own block).
class CCustomGameRecord : public CSerializableObject, public CSerialCustom {
public:
    bool Write(COStream* stream, void* context) override;
    bool Read(CIStream* stream, void* context) override;
};

// Bullet time: the reserve and whether it is on.
class CCustomGameBulletTimeCtx : public CCustomGameRecord {
    CV_DECLARE_RTTI()

public:
    CCustomGameBulletTimeCtx();

    uint32_t active = 0;
    float timeout = 0.0f;  // the reserve, seconds
    int32_t fading_in = 0;         // not saved: the scale still slides to the bullet-time scale
    float working_scale = 1.0f;    // not saved: the scale applied; 1.0 when off
};

// The screen plane: one full-screen colour layer fading in, holding and fading out.
class CCustomGameScreenPlaneCtx : public CCustomGameRecord {
    CV_DECLARE_RTTI()

public:
    CCustomGameScreenPlaneCtx();

    uint32_t active = 0;
    float start_time = 0.0f;
    float fade_in_time = 0.0f;
    float hold_time = 0.0f;
    float fade_out_time = 0.0f;
    float max_alpha = 0.5f;
    uint32_t color = 0xFFFFFF;  // 0xRRGGBB
    uint32_t flash = 0;
    int32_t ignore_pause = 0;  // not saved: drawn while the game is paused
    float t1 = 0.0f;  // start + fade-in
    float t2 = 0.0f;  // t1 + hold
    float t3 = 0.0f;  // t2 + fade-out
    float act_alpha = 0.0f;
    float start_alpha = 0.0f;
};

// The dead camera's pitch sweep (degrees).
class CCustomGameDeadCameraCtx : public CCustomGameRecord {
    CV_DECLARE_RTTI()

public:
    CCustomGameDeadCameraCtx();

    uint32_t active = 0;
    float start_time = 0.0f;
    float duration = 0.0f;
    float begin_pitch = 0.0f;
};

// An on-screen countdown (or count-up) that calls the level back when it runs out.
class CCustomGameScreenTimerCtx : public CCustomGameRecord {
    CV_DECLARE_RTTI()

public:
    CCustomGameScreenTimerCtx();

    uint32_t idx = 0;     // display slot, kept dense
    uint32_t tkn_id = 0;  // NameCrc of the name: the key
    CSharedStr id;        // the name
    uint32_t tkn_type = 0;
    uint32_t active = 0;
    uint32_t up_flag = 0;
    float duration = 0.0f;
    float start_time = 0.0f;
    int32_t show = 0;
};

// An on-screen counter that calls the level back when it reaches its target.
class CCustomGameScreenCounterCtx : public CCustomGameRecord {
    CV_DECLARE_RTTI()

public:
    CCustomGameScreenCounterCtx();

    uint32_t idx = 0;
    uint32_t tkn_id = 0;
    CSharedStr id;
    uint32_t tkn_type = 0;
    uint32_t active = 0;
    uint32_t up_flag = 0;
    uint32_t max_cnt = 0;
    uint32_t show_max_cnt = 0;
    int32_t cnt = 0;
};

// Records by key (unsigned order), saved as one embedded member.
template <typename TRecord>
class CCustomGameRecordMap : public CSerialCustom {
public:
    using t_map = std::map<uint32_t, TRecord>;

    // INTEGER 1, the count, then per record its key and its block → false when the stream refuses.
    bool Write(COStream* stream, void* context) override;
    // Requires a positive version and a count of at least 0; keys as INTEGER or REAL (truncated);
    // the map is emptied first and each record joins it once read whole → false at the first bad
    // token (the records read before it stay).
    bool Read(CIStream* stream, void* context) override;

    t_map m_records;
};

using CCustomGameTimerMap = CCustomGameRecordMap<CCustomGameScreenTimerCtx>;
using CCustomGameCounterMap = CCustomGameRecordMap<CCustomGameScreenCounterCtx>;
