/*
 * Parses one comma-separated text into one slot of a WalkerAimState. SplitAimParts cuts the text,
 * the AimPart helpers convert single parts strictly, and ParseAimParams touches the record only
 * after each part it needs has converted, so a failed parse keeps the previous state. GetObject
 * resolves the stored reference anew at each call.
 */
#include "cinematics/characters/aim_params.h"

#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kAimNameLimit = 256;  // a name must be shorter
constexpr size_t kAimMinParts = 6;
constexpr size_t kAimWeightedParts = 9;

// The text split at commas outside double quotes, each part without surrounding blanks.
std::vector<std::string> SplitAimParts(const char* text)
{
    // Starting with one empty part means parts[0] exists even for an empty text, which
    // ParseAimParams relies on.
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (const char* c = text; *c; ++c) {
        if (*c == '"')
            quoted = !quoted;
        // Quotes stay in the part because AimPartName checks for them. After an unclosed quote the
        // rest of the text stays in one part.
        if (*c == ',' && !quoted)
            parts.emplace_back();
        else
            parts.back() += *c;
    }
    for (std::string& part : parts) {
        const size_t first = part.find_first_not_of(" \t\r\n");
        const size_t last = part.find_last_not_of(" \t\r\n");
        part = first == std::string::npos ? std::string() : part.substr(first, last - first + 1);
    }
    return parts;
}

bool AimPartInt(const std::string& part, int32_t* out)
{
    if (part.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(part.c_str(), &end, 10);
    // A leftover character rejects parts such as "12x". ERANGE catches overflow of long, and the
    // limits catch values that fit a 64-bit long but not int32_t.
    if (*end || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    *out = int32_t(value);
    return true;
}

bool AimPartFloat(const std::string& part, float* out)
{
    if (part.empty())
        return false;
    char* end = nullptr;
    const float value = std::strtof(part.c_str(), &end);
    // The finite test rejects "inf", "nan" and numbers too large for a float.
    if (*end || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

// The name between the part's double quotes → true when it is quoted and short enough.
bool AimPartName(const std::string& part, std::string* name)
{
    if (part.size() < 2 || part.front() != '"' || part.back() != '"')
        return false;
    *name = part.substr(1, part.size() - 2);
    // The name is already written when this check fails, so callers must ignore it on false. An
    // empty quoted name passes.
    return name->size() < kAimNameLimit && name->find('"') == std::string::npos;
}

}  // namespace

CSceneObject* WalkerAimState::GetObject(int32_t slot) const
{
    if (slot != AIM_FORM_LOOK_AT && slot != AIM_FORM_AIM)
        return nullptr;
    return dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(m_object[slot].Get()));
}

int ParseAimParams(int32_t form, const char* text, CScene* scene, WalkerAimState* state)
{
    if (!text || !state || (form != AIM_FORM_LOOK_AT && form != AIM_FORM_AIM))
        return 0;
    const std::vector<std::string> parts = SplitAimParts(text);
    int32_t enable = 0;
    if (!AimPartInt(parts[0], &enable))
        return 0;
    if (!enable) {
        // The slot's object, point and time keep their old values; readers must test m_enable
        // first.
        state->m_enable[form] = 0;
        return 1;
    }
    std::string name;
    // Entries 0 to 2 are the point, 3 the time and 4 to 6 the weights, whose defaults remain
    // unless nine parts are given.
    float numbers[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.33f, 0.33f, 0.33f};
    const bool weighted = form == AIM_FORM_LOOK_AT && parts.size() == kAimWeightedParts;
    if (parts.size() < kAimMinParts || !AimPartName(parts[1], &name))
        return 0;
    // Part i lands in numbers[i - 2], so part 5 becomes the time in numbers[3]. Parts beyond the
    // limit are not checked: a look-at text of eight parts ignores its last two.
    for (size_t i = 2; i < (weighted ? kAimWeightedParts : kAimMinParts); ++i)
        if (!AimPartFloat(parts[i], &numbers[i - 2]))
            return 0;
    // A name that is not found still enables the slot, with an empty reference, and the parse
    // succeeds.
    CSceneObject* object = scene ? scene->FindObject(name.c_str()) : nullptr;
    state->m_enable[form] = enable;
    state->m_object[form] = object ? CObjRef(*object->GetSceneObjectRef()) : CObjRef();
    state->m_point[form] = Vec3(numbers[0], numbers[1], numbers[2]);
    state->m_time[form] = numbers[3];
    if (form == AIM_FORM_LOOK_AT)
        for (int i = 0; i < 3; ++i)
            state->m_look_weights[i] = numbers[4 + i];
    return 1;
}
