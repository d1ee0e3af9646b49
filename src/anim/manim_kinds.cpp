/*
 * Keeps a map from factory name to maker and, when the core link list calls back, registers each
 * maker with the core inside a small lambda.
 */
#include "anim/manim_kinds.h"

#include "core/server/core_factory.h"
#include "foundation/kernel/assert.h"
#include "foundation/rtti/link_lists.h"

#include <map>
#include <string>

namespace {

std::map<std::string, MAnimKindMaker>& Kinds()
{
    // Built on first use, so kinds added while other source files initialise find it ready in
    // whatever order that happens.
    static std::map<std::string, MAnimKindMaker> kinds;
    return kinds;
}

[[maybe_unused]] const int g_manim_kinds_registered = AddCoreLink(RegisterMAnimGraphKinds);

} // namespace

int AddMAnimGraphKind(const char* name, MAnimKindMaker make)
{
    return name && make && Kinds().emplace(name, make).second ? 1 : 0;
}

int IsMAnimGraphKind(const char* name) { return name && Kinds().count(name) ? 1 : 0; }

int RegisterMAnimGraphKinds(CEngineCore* core)
{
    int registered = 1;
    for (const auto& [name, make] : Kinds()) {
        registered &= RegisterCoreFactory(core, name.c_str(), [core, make = make] {
            CV_ASSERT(core);
            return make(core);
        });
    }
    return registered;
}
