// CCA_AI_Task_FlashReactionImpl: task 16, "flash_reaction". A flash blinds
// the NPC: it stops seeing and hearing, pauses its fire, plays the flash
// action (or waits 3 s when it has none) and then steers its behaviour: idle
// turns alert, a fight turns to danger unless the flash came from an enemy.
// Its senses come back exactly as they were. States: 0 idle, 1 senses off,
// 2 start the action, 3 action playing, 4 timed wait, 5 choose the mode.
#pragma once

#include "npc/agent/agent_records.h"
#include "npc/ai/ai_task_data.h"

#include <cstdint>

class CCA_AI_Task_FlashReactionImpl : public CCA_AI_Task {
public:
    static constexpr int32_t kFlashAction = 14;
    static constexpr float kNoActionWait = 3.0f;

    using CCA_AI_Task::CCA_AI_Task;

    // The data is the flash's source (a game object); null → false.
    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    void FSM_Update(float now, float dt) override;
    // The senses that were on come back; the fire goes on.
    bool Finish(float now, bool success) override;

    int32_t GetState() const { return m_state; }

private:
    // The one who caused the flash: the source (the thrower of an explosive), else the opponent.
    CGameObject* FlashAuthor() const;
    void ChooseMode(float now);

    int32_t m_state = 0;
    CGameObjectRef m_source;
    float m_timer = 0.0f;
    bool m_vision_was_on = false;
    bool m_hearing_was_on = false;
};
