#include "gameplay/custom_game_profile.h"

#include "game/input/default_bindings.h"

#include <algorithm>

CRTTI CCustomGameProfile::ms_rtti("CCustomGameProfile", sizeof(CCustomGameProfile), &CBaseObject::ms_rtti);

int32_t CCustomGameProfile::GetBindings(t_input_action* buffer, int32_t capacity)
{
    int count = 0;
    const t_input_action* bindings = GetDefaultBindings(&count);
    const int32_t copied = std::clamp(int32_t(count), int32_t(0), std::max(capacity, int32_t(0)));
    std::copy(bindings, bindings + copied, buffer);
    return copied;
}
