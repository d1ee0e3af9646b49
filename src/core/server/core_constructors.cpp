// The constructor table of the components the core builds itself, filled by
// static initialisers of the subsystems that own them.
#include "core/core_imports.h"

#include <map>
#include <string>

namespace {

std::map<std::string, CoreConstructor>& Table()
{
    static std::map<std::string, CoreConstructor> table;
    return table;
}

} // namespace

int AddCoreConstructor(const char* name, CoreConstructor make)
{
    return name && make && Table().emplace(name, make).second ? 1 : 0;
}

CoreConstructor FindCoreConstructor(const char* name)
{
    auto found = Table().find(name ? name : "");
    return found == Table().end() ? nullptr : found->second;
}
