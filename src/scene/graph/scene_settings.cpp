/*
 * Fills an attribute set with the scene's settings, taken from constant tables of rows that carry
 * path, kind, default and range. RegisterSceneSettings walks the leading rows, the map strings,
 * the sky rows, the two lights and the SH strings in that order, and Add turns each row into the
 * set's call for its kind. Paths that contain a number or a channel letter are built at run time
 * instead of being stored in a table. One ok flag runs through all the steps, so the first refusal
 * stops further registration, while settings added before it stay in the set.
 */
#include "scene/graph/scene_settings.h"

#include "core/attribute/attr_set.h"

#include <string>

namespace {

// Serves as a bound for settings without a natural limit. 1e9 is 1953125 * 512, so the cast to
// float in Add keeps it exact.
constexpr double kHuge = 1e9;

enum class EKind { kString, kInt, kFloat, kColor, kBool };

// One row shape serves all kinds: the helpers below leave the fields a kind does not use at 0 or
// null, and Add reads only the fields of the row's own kind.
struct t_setting {
    const char* path;
    EKind kind;
    double value;  // int, float and bool defaults (a double holds every int of the ranges)
    double minimum;
    double maximum;
    const char* text;  // string default
    uint32_t color;    // colour default
};

constexpr t_setting String(const char* path, const char* text = "") { return {path, EKind::kString, 0, 0, 0, text, 0}; }
// The minimum is fixed at 0. The maximum must fit an int32_t, because Add casts it back: 999999999
// is below 2147483647.
constexpr t_setting Int(const char* path, double value, double maximum)
{
    return {path, EKind::kInt, value, 0, maximum, nullptr, 0};
}
// Defaults written as float literals, such as 0.025f, widen to double here and narrow to the same
// float again in Add.
constexpr t_setting Float(const char* path, double value, double minimum, double maximum)
{
    return {path, EKind::kFloat, value, minimum, maximum, nullptr, 0};
}
constexpr t_setting Color(const char* path, uint32_t color) { return {path, EKind::kColor, 0, 0, 0, nullptr, color}; }
// Stores exactly 1.0 or 0.0, which is why Add can compare with 0.0 without a tolerance.
constexpr t_setting Bool(const char* path, bool value) { return {path, EKind::kBool, value ? 1.0 : 0.0, 0, 0, nullptr, 0}; }

// The settings before the maps, in registration order.
const t_setting kLeadingSettings[] = {
    String("Scripts\\default script folder"),
    String("Scripts\\script", "MISSIONS\\mission_base.fsm"),
    Int("Heaps\\Max pointers", 250000, 999999999),
    Int("Heaps\\Max containers", 70000, 999999999),
    Color("Environment\\Default sun color", 0xFFFFFFFFu),
    Color("Environment\\Sky color", 0x40404040u),
    Float("Environment\\Sky intensity", 1, 0, 9999),
    Color("Environment\\Specular color", 0xFFFFFFFFu),
    Float("Environment\\Specular scale", 1, 0, 9999),
    Color("Environment\\Projected shadows color", 0x40404040u),
    Color("Environment\\Clear screen color", 0),
    Bool("Environment\\always clear screen", false),
    Float("Environment\\Default sun dir-x", 0.5f, -1, 1),
    Float("Environment\\Default sun dir-y", -1, -1, 1),
    Float("Environment\\Default sun dir-z", 0.5f, -1, 1),
    Float("Environment\\Sun intensity", 1, 0, 9999),
    Float("Atmosphere\\sun intensity", 15, 0, 9999),
    Float("Atmosphere\\Mie scattering", 0, -kHuge, kHuge),
    Float("Atmosphere\\Mie scattering directionality", 0, -kHuge, kHuge),
    Float("Atmosphere\\Rayleigh scattering", 0, -kHuge, kHuge),
    Float("Atmosphere\\Inscattering", 0, -kHuge, kHuge),
    Float("Physics\\gravity-x", 0, -kHuge, kHuge),
    Float("Physics\\gravity-y", -98.1f, -kHuge, kHuge),
    Float("Physics\\gravity-z", 0, -kHuge, kHuge),
    Float("Physics\\environment density", 0, -kHuge, kHuge),
    Float("Physics\\environment viscosity", 0, -kHuge, kHuge),
    Float("Vegetation\\amplitude", 0.025f, 0, 999),
    Float("Vegetation\\spatial freq", 0.3f, 0, kHuge),
    String("Vegetation\\color map"),
    Float("Rendering\\max visibility dist", 15000, 0, kHuge),
};

// The settings after the maps.
const t_setting kSkySettings[] = {
    Float("Sky\\sky rotation", 0, 0, 360),
    Float("Sky\\sky dome radius", 2000, 0, 9999),
    Bool("Sky\\enable sky", true),
};

// The path comes separately from the row because the light rows hold only a suffix or an empty
// string; for the plain tables the caller passes the row's own path.
int Add(CAttributeSet* settings, const t_setting& setting, const char* path)
{
    switch (setting.kind) {
    case EKind::kString:
        return settings->AddString(path, setting.text);
    case EKind::kInt:
        return settings->AddInt(path, static_cast<int32_t>(setting.value), static_cast<int32_t>(setting.minimum),
                                static_cast<int32_t>(setting.maximum));
    case EKind::kFloat:
        return settings->AddFloat(path, static_cast<float>(setting.value), static_cast<float>(setting.minimum),
                                  static_cast<float>(setting.maximum));
    case EKind::kColor:
        return settings->AddColor(path, setting.color);
    case EKind::kBool:
        return settings->AddBool(path, setting.value != 0.0);
    }
    // Reached only for a kind without a case above; the 0 then counts as a refusal and stops the
    // registration.
    return 0;
}

// Registers the light's six settings ("Lighting\enable light<n>" … "Lighting\light<n> intensity").
int AddLight(CAttributeSet* settings, int number)
{
    // The suffixes below begin with a space, so number 1 and " dir-x" join to "Lighting\light1
    // dir-x".
    const std::string light = "Lighting\\light" + std::to_string(number);
    const t_setting entries[] = {
        Bool("", false),           Float(" dir-x", 0, -1, 1), Float(" dir-y", -1, -1, 1),
        Float(" dir-z", 0, -1, 1), Color(" color", 0xFFFFFFFFu), Float(" intensity", 1, 0, 999),
    };
    // The first row goes in on its own because its number ends the path, as in "Lighting\enable
    // light1", so the shared prefix does not fit it.
    int ok = Add(settings, entries[0], ("Lighting\\enable light" + std::to_string(number)).c_str());
    for (size_t i = 1; i < sizeof(entries) / sizeof(entries[0]); ++i)
        ok = ok && Add(settings, entries[i], (light + entries[i].path).c_str());
    return ok;
}

}  // namespace

int RegisterSceneSettings(CAttributeSet* settings)
{
    int ok = 1;
    // After a refusal ok is 0 and the && skips Add for the remaining rows, though the loop itself
    // runs on.
    for (const t_setting& setting : kLeadingSettings)
        ok = ok && Add(settings, setting, setting.path);
    // Registers map0 to map7, each with an empty default.
    for (int map = 0; ok && map < 8; ++map)
        ok = settings->AddString(("Maps\\map" + std::to_string(map)).c_str(), "");
    for (const t_setting& setting : kSkySettings)
        ok = ok && Add(settings, setting, setting.path);
    ok = ok && AddLight(settings, 1) && AddLight(settings, 2);
    // Builds paths such as "IBL\Global SH R-channel"; the temporary string lives until AddString
    // has returned.
    for (const char* channel : {"R", "G", "B"})
        ok = ok && settings->AddString((std::string("IBL\\Global SH ") + channel + "-channel").c_str(), "");
    return ok;
}
