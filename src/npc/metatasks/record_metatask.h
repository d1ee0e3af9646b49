// CCA_AI_RecordMetatask: what the metatasks scheduled with a data record
// share. m_next_data (saved) holds the record of the last schedule (a null
// or foreign record keeps it); the current record is its copy taken at the
// take-over, so a schedule while the metatask runs changes nothing until its
// next activation. A loaded metatask restarts with TryActivate at the agent's
// time. TInterface is the code's interface class with its t_metatask_data.
#pragma once

#include "npc/ai/ai_task_data.h"

#include <cstdint>

template <typename TInterface>
class CCA_AI_RecordMetatask : public TInterface {
public:
    using t_metatask_data = typename TInterface::t_metatask_data;
    using TInterface::TInterface;

    void SetData(float /*now*/, CBaseObject* data) override
    {
        if (auto* given = dynamic_cast<t_metatask_data*>(data); given && given != &m_next_data)
            m_next_data.CopyFrom(*given);
    }
    int PostRead() override { return this->RestartAtAgentTime(); }
    const t_metatask_data& GetCurrentData() const { return m_data; }

    t_metatask_data m_next_data;

protected:
    // The take-over handshake; when it succeeds the scheduled record becomes the current one → true.
    bool TakeOverWithRecord(float now, CAI_Metatask* current, int32_t* drop)
    {
        if (!this->AskToTakeOver(now, current, drop))
            return false;
        m_data.CopyFrom(m_next_data);
        return true;
    }

    t_metatask_data m_data;
};
