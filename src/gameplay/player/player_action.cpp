// The action base: its event delivery and its scheduling through the game.
#include "gameplay/player/player_actions.h"

#include "foundation/kernel/assert.h"
#include "game/base/game_base.h"
#include "gameplay/player/custom_player.h"

#include <cstring>

CCP_Action::CCP_Action(CCustomPlayer* player, int32_t kind) : m_player(player), m_kind(kind)
{
    CV_ASSERT(player != nullptr);
}

bool CCP_Action::Start(float /*time*/)
{
    m_state = 0;
    return true;
}

int CCP_Action::OnEvent(int32_t kind, void* payload, float event_time, float /*now*/)
{
    int32_t parameter = 0;
    if (payload)
        std::memcpy(&parameter, payload, sizeof(parameter));
    return OnGameEvent(kind, parameter, event_time) ? 1 : 0;
}

bool CCP_Action::Schedule(float time, int32_t code)
{
    if (ScheduleWith(time, code, 0))
        return true;
    m_state = 2;
    return false;
}

bool CCP_Action::ScheduleWith(float time, int32_t code, int32_t parameter)
{
    // The queue copies a whole payload: the parameter leads a zeroed one.
    uint32_t payload[8] = {};
    std::memcpy(payload, &parameter, sizeof(parameter));
    CGameBase* game = m_player->GetGameBase();
    return game && game->ScheduleGameEvent(time, code, this, payload, 0);
}
