/*
 * Holds a set of names in a function-local static, built on first use, so static initialisers
 * elsewhere may add names in any order.
 */
#include "cinematics/controllers/controller_kinds.h"

#include <set>
#include <string>

namespace {

std::set<std::string>& ControllerKinds()
{
    static std::set<std::string> kinds;
    return kinds;
}

}  // namespace

int AddControllerKind(const char* name) { return name && ControllerKinds().insert(name).second ? 1 : 0; }

int IsControllerKind(const char* name) { return name && ControllerKinds().count(name) ? 1 : 0; }
