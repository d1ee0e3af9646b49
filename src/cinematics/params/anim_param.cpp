/*
 * Builds the bulk key operations from the per-key virtuals that track classes supply. Each one
 * first collects key times, then acts on them one by one by exact time.
 */
#include "cinematics/params/anim_param.h"

CRTTI CAnimatableParam::ms_rtti("CAnimatableParam", sizeof(CAnimatableParam), &CBaseObject::ms_rtti);

// The return value tells whether the key exists; its selection state is discarded.
int CAnimatableParam::HasKey(float time) const
{
    int selected = 0;
    return IsKeySelected(time, &selected);
}

void CAnimatableParam::SelectKeys(float tmin, float tmax, int on)
{
    std::vector<float> times;
    GetKeyTimes(tmin, tmax, times, 0);
    for (float time : times)
        SelectKey(time, on);
}

int CAnimatableParam::SetName(const char* name)
{
    m_name = name;
    return 1;
}

int CAnimatableParam::SetUIWidget(const char* text)
{
    m_ui_widget = text;
    return 1;
}

int CAnimatableParam::DeselectAllKeys()
{
    SelectKeys(-1e9f, 1e9f, 0);
    return 1;
}

int CAnimatableParam::DeleteSelectedKeys()
{
    // The times are copied out first because DeleteKey changes the key list.
    std::vector<float> times;
    GetKeyTimes(-1e9f, 1e9f, times, 1);
    for (float time : times)
        DeleteKey(time);
    return 1;
}

int CAnimatableParam::GetNumSelectedKeys() const
{
    std::vector<float> times;
    GetKeyTimes(-1e9f, 1e9f, times, 1);
    return int(times.size());
}

// The property info is copied as a pointer, so both tracks share the same pairs. Keys are not
// copied here.
void CAnimatableParam::CopyDescriptionTo(CAnimatableParam* copy) const
{
    copy->m_name = m_name;
    copy->m_ui_widget = m_ui_widget;
    copy->m_property_info = m_property_info;
}
