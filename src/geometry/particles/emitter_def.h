// EmitterDef: one emitter's definition, the data-extension record "emitter0"
// .. "emitter3" of a particle system (extension "CParticleSys2", template
// "EmitterDef" in DATA\DDE\engine.dde). The record's bytes are read field by
// field, little-endian, at fixed offsets, never by casting a struct.
//
// Layout: that of the 32-bit design (214 bytes, fields at odd offsets are
// normal) except for the texture. There the record store's STRING slot holds
// a 64-bit shared-string handle, 8 bytes at offset 60 where the design had 4,
// so the record is 218 bytes here and every field after the texture sits 4
// bytes later than in the design (frame_mode at 68 ... update_rate at 214).
// Bytes after the last field are ignored.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>

// Size of an emitter record in a record store; a shorter record builds no emitter.
constexpr int32_t kEmitterDefSize = 218;
// Offset of the texture's STRING slot (the fields before it are where the design has them).
constexpr int32_t kEmitterDefTextureOffset = 60;

// Bits of EmitterDef::flags.
enum EEmitterFlags : uint16_t {
    EMITTER_ROTATING = 0x10,   // rotating quads
    EMITTER_HOLD_LAST = 0x20,  // animated cells stop at the last one
    EMITTER_STREAKS = 0x40,    // quads stretched along the motion
    EMITTER_LONG_LIFE = 0x100, // the death test uses life + 0.5
};

// Domain types of EmitterDef::domain_type.
enum EEmitterDomainType : int32_t {
    EMITTER_DOMAIN_POINT = 0,
    EMITTER_DOMAIN_BOX = 1,
    EMITTER_DOMAIN_SPHERE = 2,
    EMITTER_DOMAIN_MODEL = 4,
};

struct EmitterDef {
    int32_t domain_type = 0;    // EEmitterDomainType; any other value is unsupported
    int32_t cone_axis = 0;      // cone axis of dir_mode 2: 0 X, 1 Y, 2 Z
    Vec3 box_size;              // full edge lengths of the box domain
    float sphere_radius = 0.0f;
    Vec3 offset;                // emitter origin in the emitter frame
    Vec3 range_min;             // sampling fractions per axis (sphere: z is the lower radius fraction)
    Vec3 range_max;
    CSharedStr texture;         // texture file name, empty for none
    int32_t frame_mode = 0;     // 0 cells animated over time, 1 one random cell per particle
    uint8_t first_col = 0;
    uint8_t first_row = 0;
    uint8_t last_col = 0;
    uint8_t last_row = 0;
    float frame_rate = 0.0f;    // cells per second (frame_mode 0)
    int32_t dir_mode = 0;       // 0 domain's direction, 1 random, 2 cone
    float speed_min = 0.0f;
    float speed_max = 0.0f;     // also the streaks' reference speed
    float max_speed = 0.0f;     // limit at every step
    float cone_angle = 0.0f;    // half-angle, degrees
    float rot_min = 0.0f;       // degrees
    float rot_max = 0.0f;
    float spin_min = 0.0f;      // degrees over the life
    float spin_max = 0.0f;
    float size_start_min = 0.0f;
    float size_start_max = 0.0f;
    float size_end_min = 0.0f;
    float size_end_max = 0.0f;
    float streak_length = 0.0f;
    uint32_t color_start = 0;   // 0xAARRGGBB, alpha ignored
    uint32_t color_end = 0;
    float alpha_start = 0.0f;   // 0..1
    float alpha_end = 0.0f;
    int32_t src_blend = 0;      // render-state values of the source and destination blend
    int32_t dst_blend = 0;
    int32_t render_order = 0;   // low 16 bits used, signed
    Vec3 acceleration;
    float drag = 0.0f;          // fraction of the speed removed per step
    int32_t emission_mode = 0;  // 0 continuous for duration, 1 one burst, other: for ever
    uint16_t flags = 0;         // EEmitterFlags
    float duration = 0.0f;
    float life_min = 0.0f;
    float life_max = 0.0f;
    float emit_period = 0.0f;
    uint16_t emit_count = 0;
    uint16_t max_particles = 0;
    float fade_in = 0.0f;       // fractions of the life
    float fade_out = 0.0f;
    float update_rate = 0.0f;   // steps per second; 0 or below steps every frame

    // render_order's low 16 bits as a signed number (the renderer's draw order).
    int16_t GetOrder() const { return int16_t(uint16_t(uint32_t(render_order) & 0xFFFF)); }
};

// Reads every field but the texture from a record of `size` bytes → 1; 0 (def untouched) when the
// record is shorter than kEmitterDefSize. Safe on any bytes: the texture slot is not touched.
int ReadEmitterDef(const uint8_t* record, int32_t size, EmitterDef* def);
// Writes every field but the texture into a record of kEmitterDefSize bytes (tests, tools).
void WriteEmitterDef(const EmitterDef& def, uint8_t* record);
// The texture name of a record held by the record store (its STRING slot must be initialised).
CSharedStr ReadEmitterTexture(const uint8_t* record);
