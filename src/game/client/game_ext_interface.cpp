#include "game/client/game_ext_interface.h"

#include <vector>

CRTTI CGameExtInterface::ms_rtti("CGameExtInterface", sizeof(CGameExtInterface), &CScriptObject::ms_rtti);

namespace {

// Creation functions in registration order; a function-local list is ready for
// registrations made by the static initialisers of any file.
std::vector<ExtInterfaceCreate>& Registrations()
{
    static std::vector<ExtInterfaceCreate> list;
    return list;
}

}  // namespace

int RegisterExtInterface(ExtInterfaceCreate create)
{
    Registrations().push_back(create);
    return 1;
}

int GetExtInterfaceCount()
{
    return int(Registrations().size());
}

ExtInterfaceCreate GetExtInterfaceCreate(int index)
{
    const auto& list = Registrations();
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)] : nullptr;
}
