// CCustomGame: the on-screen timers and counters of mission scripts. Each is
// keyed by the NameCrc of its name and holds a display slot that stays dense
// when one goes; the per-update step fires at most one of them, calling the
// level object back with the name.
#include "gameplay/custom_game.h"

#include "core/entity/entity.h"
#include "core/server/engine_core.h"
#include "foundation/strings/crc32.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "script/expr/value_texts.h"

namespace {

constexpr const char* kBodyCounterName = "dead_bodies";
constexpr const char* kBodyCounterType = "death";

// Removes the record of the key and moves the later display slots down one → 1, 0 without it.
template <typename TMap>
int RemoveTimerRecord(TMap& records, uint32_t key)
{
    const auto found = records.find(key);
    if (found == records.end())
        return 0;
    const uint32_t slot = found->second.idx;
    records.erase(found);
    for (auto& entry : records)
        if (entry.second.idx > slot)
            --entry.second.idx;
    return 1;
}

// The record of the name, made (with the common fields and the next display slot) unless it
// exists → the record and whether it is new.
template <typename TMap>
auto* AddTimerRecord(TMap& records, const char* name, const char* type, int up, bool* made)
{
    const uint32_t key = NameCrc(name);
    const auto [entry, inserted] = records.try_emplace(key);
    auto& record = entry->second;
    *made = inserted;
    if (inserted) {
        record.idx = uint32_t(records.size() - 1);
        record.tkn_id = key;
        record.id = name;
        record.tkn_type = NameCrc(type ? type : "");
        record.active = 1;
        record.up_flag = up ? 1 : 0;
    }
    return &record;
}

}  // namespace

CCustomGame::t_cg_screen_timer_ctx* CCustomGame::AddScreenTimer(const char* name, const char* type, int up,
                                                               float duration, int show)
{
    if (!name)
        return nullptr;
    bool made = false;
    t_cg_screen_timer_ctx* timer = AddTimerRecord(m_timers.m_records, name, type, up, &made);
    if (made) {
        timer->duration = duration;
        timer->start_time = GetTime();
        timer->show = show ? 1 : 0;
    }
    return timer;
}

CCustomGame::t_cg_screen_counter_ctx* CCustomGame::AddScreenCounter(const char* name, const char* type, int up,
                                                                   uint32_t target, int show_target)
{
    if (!name)
        return nullptr;
    bool made = false;
    t_cg_screen_counter_ctx* counter = AddTimerRecord(m_counters.m_records, name, type, up, &made);
    if (made) {
        counter->max_cnt = target;
        counter->show_max_cnt = show_target ? 1 : 0;
        counter->cnt = 0;
    }
    return counter;
}

CCustomGame::t_cg_screen_counter_ctx* CCustomGame::RunBodyCounter(int up, uint32_t target, int show_target)
{
    return AddScreenCounter(kBodyCounterName, kBodyCounterType, up, target, show_target);
}

void CCustomGame::IncrementBodyCounter()
{
    t_cg_screen_counter_ctx* counter = FindCounter(NameCrc(kBodyCounterName));
    if (counter && counter->active)
        ++counter->cnt;
}

void CCustomGame::AddToCounter(const char* name, int32_t amount)
{
    if (t_cg_screen_counter_ctx* counter = name ? FindCounter(NameCrc(name)) : nullptr)
        counter->cnt = int32_t(uint32_t(counter->cnt) + uint32_t(amount));
}

int CCustomGame::RemoveTimer(uint32_t key) { return RemoveTimerRecord(m_timers.m_records, key); }

int CCustomGame::RemoveCounter(uint32_t key) { return RemoveTimerRecord(m_counters.m_records, key); }

int CCustomGame::RemoveBodyCounter() { return RemoveCounter(NameCrc(kBodyCounterName)); }

CCustomGame::t_cg_screen_timer_ctx* CCustomGame::FindTimer(uint32_t key)
{
    const auto found = m_timers.m_records.find(key);
    return found == m_timers.m_records.end() ? nullptr : &found->second;
}

CCustomGame::t_cg_screen_counter_ctx* CCustomGame::FindCounter(uint32_t key)
{
    const auto found = m_counters.m_records.find(key);
    return found == m_counters.m_records.end() ? nullptr : &found->second;
}

void CCustomGame::RemoveScreenTimers()
{
    m_timers.m_records.clear();
    m_counters.m_records.clear();
}

void CCustomGame::UpdateScreenTimers(float time)
{
    for (auto& [key, timer] : m_timers.m_records) {
        if (!timer.active || time - timer.start_time < timer.duration)
            continue;
        timer.active = 0;
        // The name goes as the event's parameter; one that does not convert keeps the timer. The
        // level's script may change the timers meanwhile: nothing of the record is used after it.
        const uint32_t fired = key;
        const std::string name = timer.id.GetTextOrEmpty();
        if (RaiseLevelEvent("OnScreenTimer", name.c_str()))
            RemoveTimer(fired);
        return;
    }
    const uint32_t body_key = NameCrc(kBodyCounterName);
    for (auto& [key, counter] : m_counters.m_records) {
        const int32_t progress = counter.up_flag ? counter.cnt : int32_t(counter.max_cnt - uint32_t(counter.cnt));
        if (!counter.active || progress < int32_t(counter.max_cnt))
            continue;
        counter.active = 0;
        const uint32_t fired = key;
        const std::string name = counter.id.GetTextOrEmpty();
        if (RaiseLevelEvent(fired == body_key ? "OnScreenBodyCounter" : "OnScreenCounter", name.c_str()))
            RemoveCounter(fired);
        return;
    }
}

int CCustomGame::RaiseLevelEvent(const char* event, const char* name)
{
    CScriptValue value;
    char buffer[512];
    int32_t count = 0;
    if (!ParseScriptValues(name, &value, 1, buffer, sizeof(buffer), &count) || count != 1)
        return 0;
    InvokeLevelEvent(event, value);
    return 1;
}

void CCustomGame::InvokeLevelEvent(const char* event, const CScriptValue& value)
{
    auto* scene = dynamic_cast<CScene*>(GetCore() ? GetCore()->GetScene() : nullptr);
    CSceneObject* level = scene ? scene->GetLevelObject() : nullptr;
    if (CEntity* entity = level ? level->GetEntity() : nullptr) {
        CScriptValue result;
        entity->InvokeEvent(event, &value, 1, &result, 0);
    }
}
