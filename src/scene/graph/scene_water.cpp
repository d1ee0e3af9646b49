// The scene file's water and atmosphere parameters: the section
// "scene_water", a record of version 1 that names each parameter that
// differs from its set-up default, followed by its value (a number; the
// colours as ARGB integers written signed, as the light records write theirs,
// the switch as 0 or 1).
#include "scene/graph/scene_settings.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/object/base_object.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Both the highest version the reader accepts and the one the writer puts out.
constexpr int32_t kWaterVersion = 1;

enum EWaterValue { WATER_FLOAT, WATER_COLOUR, WATER_SWITCH };

// Ties a parameter's name in the file to its place in t_scene_water. The kind must match the
// field's real type, because the bytes are copied at the offset without a check: float, uint32_t
// or bool.
struct t_water_member {
    const char* name;
    size_t offset;
    EWaterValue kind;
};

// The member's own identifier becomes the name in the file, so renaming a member changes the
// format: older files would then have that parameter logged as unknown and skipped.
#define WATER_MEMBER(name, kind) {#name, offsetof(t_scene_water, name), kind}
// Drives both directions. The order here is the order of writing; reading looks names up and takes
// them in any order. A member left out of the table is neither saved nor loaded.
const t_water_member kWaterMembers[] = {
    WATER_MEMBER(m_water_refl_bump_scale, WATER_FLOAT),
    WATER_MEMBER(m_water_refr_bump_scale, WATER_FLOAT),
    WATER_MEMBER(m_water_bump_layer_freq, WATER_FLOAT),
    WATER_MEMBER(m_water_fresnel_bias, WATER_FLOAT),
    WATER_MEMBER(m_water_fresnel_scale, WATER_FLOAT),
    WATER_MEMBER(m_water_shallow_color, WATER_COLOUR),
    WATER_MEMBER(m_water_deep_color, WATER_COLOUR),
    WATER_MEMBER(m_deep_water_dist_scale, WATER_FLOAT),
    WATER_MEMBER(m_enable_water, WATER_SWITCH),
    WATER_MEMBER(m_water_y_level, WATER_FLOAT),
    WATER_MEMBER(m_water_movement_velocity_u, WATER_FLOAT),
    WATER_MEMBER(m_water_movement_velocity_v, WATER_FLOAT),
    WATER_MEMBER(m_amb_occl_scale, WATER_FLOAT),
    WATER_MEMBER(m_amb_occl_bias, WATER_FLOAT),
    WATER_MEMBER(m_indirect_illum_scale, WATER_FLOAT),
    WATER_MEMBER(m_direct_illum_scale, WATER_FLOAT),
    WATER_MEMBER(m_sky_occlusion_scale, WATER_FLOAT),
    WATER_MEMBER(m_atmosphere_sun_intensity, WATER_FLOAT),
    WATER_MEMBER(m_atmosphere_sun_rayleigh_scattering, WATER_FLOAT),
    WATER_MEMBER(m_atmosphere_mie_scattering, WATER_FLOAT),
    WATER_MEMBER(m_atmosphere_mie_scattering_dir, WATER_FLOAT),
    WATER_MEMBER(m_atmosphere_in_scattering, WATER_FLOAT),
};
#undef WATER_MEMBER

// Copies bytes instead of casting the pointer, which keeps clear of aliasing rules. T must be the
// field's type, as the kind says.
template <typename T>
T GetWaterField(const t_scene_water& water, const t_water_member& member)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(&water) + member.offset, sizeof value);
    return value;
}

template <typename T>
void SetWaterField(t_scene_water* water, const t_water_member& member, T value)
{
    std::memcpy(reinterpret_cast<char*>(water) + member.offset, &value, sizeof value);
}

// The member's value as a number.
double WaterValue(const t_scene_water& water, const t_water_member& member)
{
    // A double holds each 32-bit float, 32-bit colour and switch exactly, so the writer can
    // compare any kind with its default without rounding.
    switch (member.kind) {
    case WATER_COLOUR:
        return double(GetWaterField<uint32_t>(water, member));
    case WATER_SWITCH:
        return GetWaterField<bool>(water, member) ? 1.0 : 0.0;
    default:
        return double(GetWaterField<float>(water, member));
    }
}

const t_water_member* FindWaterMember(const char* name)
{
    for (const t_water_member& member : kWaterMembers)
        if (!std::strcmp(member.name, name))
            return &member;
    return nullptr;
}

}  // namespace

// Starts at the "{", so the caller has already taken the section's name. Parameters the record
// doesn't name keep what the caller put in *water. Values are stored as they are read, so a
// refusal halfway leaves the earlier ones changed.
int ReadSceneWater(CIStream* stream, t_scene_water* water, CBaseObject* log)
{
    CToken token = stream->NextToken();
    // Token contents are tested before Clear, and only the outcome is carried on to the version
    // check.
    const bool opened = token.kind == TK_LBRACE;
    token.Clear();
    token = stream->NextToken();
    const bool versioned = opened && token.kind == TK_INTEGER && token.value.i >= 1 && token.value.i <= kWaterVersion;
    token.Clear();
    if (!versioned) {
        log->Error("%s: not a water record of version 1 to %d", "ReadSceneWater", kWaterVersion);
        return 0;
    }
    for (;;) {
        CToken name = stream->NextToken();
        if (name.kind == TK_RBRACE)
            return 1;
        CToken value = stream->NextToken();
        const bool number = value.kind == TK_INTEGER || value.kind == TK_REAL || value.kind == TK_REALD;
        // Stays null for an unknown name, which is logged and skipped. The test below still
        // demands a finite number after such a name, so that the reader keeps in step with the
        // name and value pairs.
        const t_water_member* member = name.kind == TK_STRING && name.text ? FindWaterMember(name.text) : nullptr;
        if (name.kind != TK_STRING || !number || !std::isfinite(value.Number())) {
            log->Error("%s: a water parameter without its name and number", "ReadSceneWater");
            name.Clear();
            value.Clear();
            return 0;
        }
        if (!member) {
            log->Log("%s: unknown water parameter \"%s\" skipped", "ReadSceneWater", name.text);
        } else if (member->kind == WATER_COLOUR) {
            // Signed as written; an unsigned word reads too (both wrap to the same 32 bits).
            const double word = std::clamp(value.Number(), -2147483648.0, 4294967295.0);
            // The clamp keeps the conversion to int64_t defined. For example -16777216 and
            // 4278190080 both end as 0xFF000000.
            SetWaterField(water, *member, uint32_t(int64_t(word)));
        } else if (member->kind == WATER_SWITCH) {
            SetWaterField(water, *member, value.Number() != 0.0);
        } else {
            // Converting a double beyond float's range is undefined, so 1e300 is stored as
            // FLT_MAX.
            SetWaterField(water, *member, float(std::clamp(value.Number(), -double(FLT_MAX), double(FLT_MAX))));
        }
        name.Clear();
        value.Clear();
    }
}

// With every parameter at its default nothing is written, not even the section's name, and that
// counts as success.
int WriteSceneWater(COStream* stream, const t_scene_water& water)
{
    const t_scene_water defaults;
    bool differs = false;
    for (const t_water_member& member : kWaterMembers)
        differs = differs || WaterValue(water, member) != WaterValue(defaults, member);
    if (!differs)
        return 1;
    int ok = stream->WriteString("scene_water") && stream->Printf("{\n") && stream->WriteInt(kWaterVersion);
    for (const t_water_member& member : kWaterMembers) {
        const double value = WaterValue(water, member);
        // After a failure the remaining members are passed over. Without the test on ok, the
        // assignment below would let a later success hide the earlier failure.
        if (!ok || value == WaterValue(defaults, member))
            continue;
        ok = stream->WriteString(member.name);
        // The value came from a float or a 32-bit word, so converting back loses nothing. The
        // colour 0xFF000000 goes out as -16777216, and a switch as 0 or 1.
        ok = ok && (member.kind == WATER_FLOAT ? stream->WriteFloat(float(value))
                                               : stream->WriteInt(int32_t(uint32_t(value))));
    }
    return ok && stream->Printf("}\n") ? 1 : 0;
}
