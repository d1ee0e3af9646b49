/*
 * Keeps the table of track kinds and makes tracks from it. Kinds are entered first,
 * RegisterAnimParamKinds then gives the core a factory for each, and MakeAnimParam checks the
 * table before asking the core to create anything.
 */
#include "cinematics/params/anim_param_kinds.h"

#include "cinematics/params/anim_param.h"
#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/rtti/link_lists.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, AnimParamMaker>& AnimParamKinds()
{
    // A function-local static is built on first use, so kinds can enter themselves during static
    // initialisation in whatever order the source files run.
    static std::map<std::string, AnimParamMaker> kinds;
    return kinds;
}

[[maybe_unused]] const int g_anim_param_kinds_registered = AddCoreLink(RegisterAnimParamKinds);

}  // namespace

int AddAnimParamKind(const char* name, AnimParamMaker make)
{
    return name && make && AnimParamKinds().emplace(name, make).second ? 1 : 0;
}

int IsAnimParamKind(const char* name) { return name && AnimParamKinds().count(name) ? 1 : 0; }

int RegisterAnimParamKinds(CEngineCore* core)
{
    int registered = 1;
    // A failed registration does not stop the loop; it only turns the result to 0.
    for (const auto& [name, make] : AnimParamKinds())
        registered &= RegisterCoreFactory(core, name.c_str(), [make = make] { return make(); });
    return registered;
}

CAnimatableParam* MakeAnimParam(CEngineCore* core, const char* name, EAnimParamRefusal* refusal)
{
    *refusal = ANIM_PARAM_NO_FACTORY;
    if (!core || !name)
        return nullptr;
    if (!IsAnimParamKind(name)) {
        // Only the message depends on whether the core knows the name.
        std::vector<std::string> names;
        core->ListFactories(names);
        if (std::find(names.begin(), names.end(), name) != names.end())
            *refusal = ANIM_PARAM_NOT_A_TRACK;
        return nullptr;
    }
    CFactoryObject* made = core->CreateObject(name);
    if (!made)
        return nullptr;
    // The table vouches for the name only, so the type of the object made is checked as well.
    auto* param = dynamic_cast<CAnimatableParam*>(made);
    if (!param) {
        *refusal = ANIM_PARAM_NOT_A_TRACK;
        delete made;
        return nullptr;
    }
    *refusal = ANIM_PARAM_MADE;
    return param;
}
