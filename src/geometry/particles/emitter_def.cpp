/*
 * Converts between the packed byte record of an emitter and the EmitterDef struct, field by field
 * at fixed offsets. ReadEmitterDef and WriteEmitterDef mirror each other, so a change to an offset
 * or type in one must be made in the other. The texture lies outside both: ReadEmitterTexture
 * fetches it from the record separately.
 */
#include "geometry/particles/emitter_def.h"

#include "core/dde/dde_layout.h"
#include "foundation/io/byte_order.h"

namespace {

// Offsets of the fields after the texture slot: the design's offset plus the slot's 4 extra bytes.
constexpr int32_t kShift = 4;
// Takes offsets from the design layout, so At(64) is byte 68 of the record. Fields before the
// texture slot use their offsets directly.
constexpr int32_t At(int32_t design_offset) { return design_offset + kShift; }

// Takes 12 bytes: box_size at 8 ends at 20, just where sphere_radius begins.
Vec3 LoadVec3(const uint8_t* p) { return Vec3(LoadF32(p), LoadF32(p + 4), LoadF32(p + 8)); }
void StoreVec3(uint8_t* p, const Vec3& v)
{
    StoreF32(p, v.x);
    StoreF32(p + 4, v.y);
    StoreF32(p + 8, v.z);
}
// Goes through the unsigned load and keeps the bit pattern, so 0xFFFFFFFF reads as -1 and StoreI32
// writes it back unchanged.
int32_t LoadI32(const uint8_t* p) { return int32_t(LoadU32(p)); }
void StoreI32(uint8_t* p, int32_t v) { StoreU32(p, uint32_t(v)); }

} // namespace

// 210 + 4 is byte 214, and the float's four bytes end the record at 218. A field added at the end
// must move this check along with the size.
static_assert(At(210) + 4 == kEmitterDefSize, "update_rate is the last field");

int ReadEmitterDef(const uint8_t* record, int32_t size, EmitterDef* def)
{
    // A longer record is accepted and its extra bytes are ignored. On 0 the definition is left as
    // it was.
    if (!record || size < kEmitterDefSize)
        return 0;
    const uint8_t* r = record;
    def->domain_type = LoadI32(r + 0);
    def->cone_axis = LoadI32(r + 4);
    def->box_size = LoadVec3(r + 8);
    def->sphere_radius = LoadF32(r + 20);
    def->offset = LoadVec3(r + 24);
    def->range_min = LoadVec3(r + 36);
    def->range_max = LoadVec3(r + 48);
    // range_max ends at byte 60 and this field starts at 68; the bytes between hold no field read
    // here.
    def->frame_mode = LoadI32(r + At(64));
    // Four single bytes, at 72 to 75, so the next float starts at 76.
    def->first_col = r[At(68)];
    def->first_row = r[At(69)];
    def->last_col = r[At(70)];
    def->last_row = r[At(71)];
    def->frame_rate = LoadF32(r + At(72));
    def->dir_mode = LoadI32(r + At(76));
    def->speed_min = LoadF32(r + At(80));
    def->speed_max = LoadF32(r + At(84));
    def->max_speed = LoadF32(r + At(88));
    def->cone_angle = LoadF32(r + At(92));
    def->rot_min = LoadF32(r + At(96));
    def->rot_max = LoadF32(r + At(100));
    def->spin_min = LoadF32(r + At(104));
    def->spin_max = LoadF32(r + At(108));
    def->size_start_min = LoadF32(r + At(112));
    def->size_start_max = LoadF32(r + At(116));
    def->size_end_min = LoadF32(r + At(120));
    def->size_end_max = LoadF32(r + At(124));
    def->streak_length = LoadF32(r + At(128));
    def->color_start = LoadU32(r + At(132));
    def->color_end = LoadU32(r + At(136));
    def->alpha_start = LoadF32(r + At(140));
    def->alpha_end = LoadF32(r + At(144));
    def->src_blend = LoadI32(r + At(148));
    def->dst_blend = LoadI32(r + At(152));
    def->render_order = LoadI32(r + At(156));
    def->acceleration = LoadVec3(r + At(160));
    def->drag = LoadF32(r + At(172));
    def->emission_mode = LoadI32(r + At(176));
    // Only two bytes wide, at 184, so duration follows at 186. The floats from here on need not be
    // aligned to four bytes, which is why fields are loaded from byte pointers and not through a
    // struct cast.
    def->flags = LoadU16(r + At(180));
    def->duration = LoadF32(r + At(182));
    def->life_min = LoadF32(r + At(186));
    def->life_max = LoadF32(r + At(190));
    def->emit_period = LoadF32(r + At(194));
    // Two 16-bit counts side by side, at 202 and 204, with fade_in following at 206.
    def->emit_count = LoadU16(r + At(198));
    def->max_particles = LoadU16(r + At(200));
    def->fade_in = LoadF32(r + At(202));
    def->fade_out = LoadF32(r + At(206));
    def->update_rate = LoadF32(r + At(210));
    return 1;
}

// The buffer must hold at least kEmitterDefSize bytes, as no size is passed in. Bytes 60 to 67 are
// not written, so whoever supplies the buffer decides what they contain.
void WriteEmitterDef(const EmitterDef& def, uint8_t* record)
{
    uint8_t* r = record;
    StoreI32(r + 0, def.domain_type);
    StoreI32(r + 4, def.cone_axis);
    StoreVec3(r + 8, def.box_size);
    StoreF32(r + 20, def.sphere_radius);
    StoreVec3(r + 24, def.offset);
    StoreVec3(r + 36, def.range_min);
    StoreVec3(r + 48, def.range_max);
    StoreI32(r + At(64), def.frame_mode);
    r[At(68)] = def.first_col;
    r[At(69)] = def.first_row;
    r[At(70)] = def.last_col;
    r[At(71)] = def.last_row;
    StoreF32(r + At(72), def.frame_rate);
    StoreI32(r + At(76), def.dir_mode);
    StoreF32(r + At(80), def.speed_min);
    StoreF32(r + At(84), def.speed_max);
    StoreF32(r + At(88), def.max_speed);
    StoreF32(r + At(92), def.cone_angle);
    StoreF32(r + At(96), def.rot_min);
    StoreF32(r + At(100), def.rot_max);
    StoreF32(r + At(104), def.spin_min);
    StoreF32(r + At(108), def.spin_max);
    StoreF32(r + At(112), def.size_start_min);
    StoreF32(r + At(116), def.size_start_max);
    StoreF32(r + At(120), def.size_end_min);
    StoreF32(r + At(124), def.size_end_max);
    StoreF32(r + At(128), def.streak_length);
    StoreU32(r + At(132), def.color_start);
    StoreU32(r + At(136), def.color_end);
    StoreF32(r + At(140), def.alpha_start);
    StoreF32(r + At(144), def.alpha_end);
    StoreI32(r + At(148), def.src_blend);
    StoreI32(r + At(152), def.dst_blend);
    StoreI32(r + At(156), def.render_order);
    StoreVec3(r + At(160), def.acceleration);
    StoreF32(r + At(172), def.drag);
    StoreI32(r + At(176), def.emission_mode);
    // Written as 16 bits to match the reader; a 32-bit store would run into duration two bytes
    // further on.
    StoreU16(r + At(180), def.flags);
    StoreF32(r + At(182), def.duration);
    StoreF32(r + At(186), def.life_min);
    StoreF32(r + At(190), def.life_max);
    StoreF32(r + At(194), def.emit_period);
    StoreU16(r + At(198), def.emit_count);
    StoreU16(r + At(200), def.max_particles);
    StoreF32(r + At(202), def.fade_in);
    StoreF32(r + At(206), def.fade_out);
    StoreF32(r + At(210), def.update_rate);
}

// Takes no size, so the record must be non-null and already known to be long enough;
// BuildParticleEmitter calls this only after ReadEmitterDef has succeeded.
CSharedStr ReadEmitterTexture(const uint8_t* record) { return DDEGetString(record + kEmitterDefTextureOffset); }
