/*
 * Groups controls into containers, lays them out as menus, tables and dialogs, and turns input and
 * drawing into action strings that the manager runs. ReadDefinition collects items by name
 * together with their events, and Resolve later swaps the names for control pointers, so it has to
 * come after reading and before anything that uses the items. Menus and tables let the container
 * resolve first and then overwrite the positions it set. Events are looked up by the checksum of
 * their name. Actions answer false once something has consumed them, whereas RawInput answers
 * true.
 */
#include "game/ui/ui_ctrl_container.h"

#include "foundation/strings/crc32.h"
#include "foundation/values/value_pair.h"
#include "game/input/input_records.h"
#include "game/ui/ui_ctrl_text.h"
#include "game/ui/ui_mgr.h"
#include "game/ui/ui_render_queue.h"

#include <algorithm>

namespace {

// Definitions and lookups both hash through here, so event names match only if NameCrc gives them
// the same key. A null name counts as the empty one.
uint32_t EventKey(const char* name) { return NameCrc(name ? name : ""); }

// The event blocks of a child block named "Events" into the map → false when an action lacks
// "Action" (*failed_event and *failed_action then say where).
bool ReadEvents(CCIDValuePair* owner, CUICtrlContainer::t_events& events, int* failed_event, int* failed_action)
{
    // A block without "Events" is valid and leaves the map as it is.
    CCIDValuePair* block = owner->FindChild("Events");
    for (int e = 0; block && e < block->GetChildCount(); ++e) {
        CCIDValuePair* event = block->GetChild(e);
        // Two event blocks with the same name share one list, so their actions run one after the
        // other in file order.
        CUICtrlContainer::t_actions& actions = events[EventKey(event->GetName())];
        for (int a = 0; a < event->GetChildCount(); ++a) {
            const char* text = nullptr;
            if (!event->GetChild(a)->GetString("Action", &text)) {
                *failed_event = e;
                *failed_action = a;
                return false;
            }
            // A null text is stored as an empty action, which RunActions skips.
            actions.emplace_back(text ? text : "");
        }
    }
    return true;
}

// Zero means that no size was given, so the label keeps its own width or height. Controls of other
// kinds are left alone.
void ApplyPointFont(CUICtrlBase* control, float width, float height)
{
    if (control->GetKind() != CUICtrlBase::KIND_LABEL)
        return;
    auto* label = static_cast<CUICtrlTextLabel*>(control);
    if (width != 0.0f)
        label->SetFontWidth(width);
    if (height != 0.0f)
        label->SetFontHeight(height);
}

}  // namespace

// ---- container ----

bool CUICtrlContainer::ReadDefinition(CCIDValuePair* block)
{
    using namespace ui_keys;
    CCIDValuePair* items = block->FindChild("Items");
    for (int i = 0; items && i < items->GetChildCount(); ++i) {
        CCIDValuePair* item_block = items->GetChild(i);
        t_item item;
        ReadString(item_block, "Item", &item.name);
        // One nameless item fails the whole container. As no item is ever skipped, an item's index
        // here equals its place in the "Items" block.
        if (item.name.empty())
            return false;
        ReadNumber(item_block, "PosX", &item.pos_x);
        ReadNumber(item_block, "PosY", &item.pos_y);
        if (HasFlag(item_block, "Disabled"))
            item.enabled = 0;
        std::string condition;
        ReadString(item_block, "ConditionToEnabled", &condition);
        bool enabled = false;
        // A condition that can be read overrides "Disabled" in both directions: an item marked
        // "Disabled" whose condition holds starts enabled. If the condition cannot be read, the
        // flag decides.
        if (!condition.empty() && m_manager->ReadCondition(condition.c_str(), &enabled))
            item.enabled = enabled;
        int event = 0, action = 0;
        if (!ReadEvents(item_block, item.events, &event, &action)) {
            // The container's own ID is read only by the base call at the end, so the message
            // locates the fault by its item, event and action numbers.
            m_manager->Error("%s : Couldn't find Item %d, Event %d, Action %d", m_manager->GetRTTI()->GetName(), i,
                             event, action);
            return false;
        }
        m_items.push_back(std::move(item));
    }
    int event = 0, action = 0;
    if (!ReadEvents(block, m_events, &event, &action))
        return false;
    return CUICtrlBase::ReadDefinition(block);
}

bool CUICtrlContainer::Resolve(IUICtrlResolver* resolver)
{
    for (t_item& item : m_items) {
        // An item whose name is not found stays in the list with a null control. That keeps the
        // indices stable, and every loop over the items has to test the pointer.
        item.control = item.name.empty() ? nullptr : resolver->Find(item.name.c_str());
        // A control placed in another container already (or that holds this one) is left out here.
        if (item.control && !item.control->SetParent(this)) {
            m_manager->Error("%s: \"%s\" is already placed in another container", GetName(), item.name.c_str());
            item.control = nullptr;
        }
        if (!item.control)
            continue;
        item.control->SetPosX(item.pos_x);
        item.control->SetPosY(item.pos_y);
        // Only disabling is passed on; an enabled item does not switch on a control that is
        // already disabled.
        if (!item.enabled)
            item.control->SetEnabled(0);
    }
    return true;
}

bool CUICtrlContainer::SetVisible(int visible, float time)
{
    // Items get the same show time as the container. Their results are dropped, so the return
    // value speaks only for the container's own background.
    for (t_item& item : m_items)
        if (item.control)
            item.control->SetVisible(visible, time);
    return CUICtrlBase::SetVisible(visible, time);
}

// When several items share a name key, the first one with a resolved control wins.
CUICtrlBase* CUICtrlContainer::FindItemControl(uint32_t name_key) const
{
    for (const t_item& item : m_items)
        if (item.control && item.control->GetNameKey() == name_key)
            return item.control;
    return nullptr;
}

CUICtrlBase* CUICtrlContainer::GetItemControl(int index) const
{
    // The index counts unresolved items too, so null can mean either out of range or not found by
    // Resolve.
    return index >= 0 && index < int(m_items.size()) ? m_items[size_t(index)].control : nullptr;
}

const CUICtrlContainer::t_actions* CUICtrlContainer::GetItemEvent(int index, uint32_t event_key) const
{
    if (index < 0 || index >= int(m_items.size()))
        return nullptr;
    auto found = m_items[size_t(index)].events.find(event_key);
    // Null means that the item has no such event; an event defined without actions gives an empty
    // list instead.
    return found == m_items[size_t(index)].events.end() ? nullptr : &found->second;
}

// Normally the first action that fails ends the list, so a later action can depend on the earlier
// ones. For A, B, C with B failing, C runs only when run_all is set, and the result is then true
// regardless.
bool CUICtrlContainer::RunActions(const t_actions& actions, bool run_all)
{
    for (const std::string& action : actions)
        if (!action.empty() && !m_manager->RunAction(action.c_str()) && !run_all)
            return false;
    return true;
}

// Follows the convention of the action methods: true means there was nothing to run, false that
// the event had actions, whether or not they succeeded.
bool CUICtrlContainer::FireEvent(uint32_t event_key)
{
    auto found = m_events.find(event_key);
    if (found == m_events.end() || found->second.empty())
        return true;
    RunActions(found->second);
    return false;
}

bool CUICtrlContainer::Render(CUIRenderQueue* queue, float time, int focused, int modal)
{
    // When RenderBase refuses, the items are not drawn and "EventOnRender" does not fire.
    // Otherwise the background comes first, the items are drawn over it in list order, and the
    // event follows last.
    if (!RenderBase(queue))
        return true;
    for (t_item& item : m_items)
        if (item.control)
            item.control->Render(queue, time, focused, modal);
    FireEvent(EventKey("EventOnRender"));
    return true;
}

bool CUICtrlContainer::ActionBegin(int32_t code)
{
    // Item positions are relative to this container, so its absolute position, truncated to whole
    // units, is the offset for the hit test.
    const int32_t dx = int32_t(GetPosX()), dy = int32_t(GetPosY());
    if (code == kActionClick) {
        const uint32_t click = EventKey("EventOnMouseClick");
        for (t_item& item : m_items) {
            if (!item.control || !item.control->IsEnabled() || !item.control->IsMouseInside(dx, dy))
                continue;
            auto found = item.events.find(click);
            // An item without click actions does not swallow the click. The search goes on, and a
            // nested container still gets its turn in the loop at the end.
            if (found == item.events.end() || found->second.empty())
                continue;
            m_manager->NotifyClick();
            RunActions(found->second);
            // The click is consumed even if one of its actions failed, so at most one item answers
            // it.
            return false;
        }
    }
    // Outside game play, Escape stops at this container even if it defines no "EventOnEscape", so
    // nested containers do not see it. During game play it is passed to the items like other
    // codes.
    if (code == kActionEscape && !m_manager->IsGameplayRunning()) {
        FireEvent(EventKey("EventOnEscape"));
        return false;
    }
    for (t_item& item : m_items)
        if (item.control && !item.control->ActionBegin(code))
            return false;
    return true;
}

bool CUICtrlContainer::ActionEnd(int32_t code)
{
    // The first item that consumes the end of an action keeps it from the rest.
    for (t_item& item : m_items)
        if (item.control && !item.control->ActionEnd(code))
            return false;
    return true;
}

bool CUICtrlContainer::RawInput(float time, const t_input_event& event)
{
    // Only mouse moves matter here, since their sole use is to track which labels the cursor is
    // over.
    if (!IsEnabled() || event.type != INPUT_EVENT_MOUSE_MOVE)
        return false;
    const int32_t dx = int32_t(GetPosX()), dy = int32_t(GetPosY());
    for (t_item& item : m_items) {
        CUICtrlBase* control = item.control;
        if (!control || !control->IsEnabled())
            continue;
        if (control->GetKind() == KIND_LABEL) {
            auto* label = static_cast<CUICtrlTextLabel*>(control);
            if (!label->HasMouseOver())
                continue;
            const bool inside = label->IsMouseInside(dx, dy);
            // Events fire on a change only, not on every move inside the label. Handling one
            // change ends the call, so when the cursor jumps from one label to another, the second
            // label's change waits for the next mouse move.
            if (label->GetMouseOverState() != inside) {
                auto found = item.events.find(EventKey(inside ? "EventMouseOver" : "EventMouseOverEnd"));
                if (found != item.events.end())
                    RunActions(found->second, true);
                // The state is stored even when the label defines no matching event; otherwise the
                // same change would be detected again on each move and block the items after it.
                label->SetMouseOverState(inside);
                return true;
            }
        } else if (control->IsContainer() && control->RawInput(time, event)) {
            return true;
        }
    }
    return false;
}

// ---- menu ----

bool CUICtrlMenu::ReadDefinition(CCIDValuePair* block)
{
    using namespace ui_keys;
    // Keys that are missing leave the layout members at their defaults, so a menu block names only
    // what differs.
    ReadString(block, "Headline", &m_headline_name);
    ReadNumber(block, "HeadlinePosX", &m_headline_x);
    ReadNumber(block, "HeadlinePosY", &m_headline_y);
    ReadNumber(block, "HeadlineFontWidth", &m_headline_font_w);
    ReadNumber(block, "HeadlineFontHeight", &m_headline_font_h);
    ReadNumber(block, "PointPosX", &m_point_x);
    ReadNumber(block, "PointPosY", &m_point_y);
    ReadNumber(block, "PointWidth", &m_point_w);
    ReadNumber(block, "PointHeight", &m_point_h);
    ReadNumber(block, "PointFontWidth", &m_point_font_w);
    ReadNumber(block, "PointFontHeight", &m_point_font_h);
    ReadNumber(block, "PointGap", &m_point_gap);
    const char* kind = nullptr;
    const char* image = nullptr;
    // The kind word is case-sensitive here, and a word other than these two leaves the points' own
    // backgrounds untouched.
    if (block->Get("PointBackground", &kind, &image) && kind) {
        if (std::string(kind) == "image") {
            m_point_background = 1;
            m_point_image = image ? image : "";
        } else if (std::string(kind) == "color") {
            m_point_background = 2;
        }
    }
    return CUICtrlContainer::ReadDefinition(block);
}

bool CUICtrlMenu::Resolve(IUICtrlResolver* resolver)
{
    CUICtrlBase* headline = m_headline_name.empty() ? nullptr : resolver->Find(m_headline_name.c_str());
    // The headline must be a label that is not placed in another container; otherwise the menu
    // goes without one and no error is reported.
    if (headline && headline->GetKind() == KIND_LABEL && headline->SetParent(this)) {
        m_headline = headline;
        headline->SetPosX(m_headline_x);
        headline->SetPosY(m_headline_y);
        ApplyPointFont(headline, m_headline_font_w, m_headline_font_h);
    }
    // This has to run before the loop below: it fills in the control pointers, and the positions
    // it takes from the item blocks are then replaced by the menu's column.
    CUICtrlContainer::Resolve(resolver);
    float y = m_point_y;
    for (t_item& item : m_items) {
        CUICtrlBase* control = item.control;
        if (!control)
            continue;
        control->SetSizeX(m_point_w);
        control->SetSizeY(m_point_h);
        control->SetPosX(m_point_x);
        control->SetPosY(y);
        // Only resolved items advance the column, so a missing one leaves no hole. With PointPosY
        // 100, PointHeight 30 and PointGap 10 the points sit at 100, 140 and 180.
        y += m_point_h + m_point_gap;
        ApplyPointFont(control, m_point_font_w, m_point_font_h);
        control->SetAlign(GetAlign());
        // This only sets the image name for each point, so the menu must be resolved before it is
        // shown for the images to load.
        if (m_point_background == 1)
            control->SetBackgroundImage(m_point_image.c_str(), 1, 0);
        else if (m_point_background == 2)
            control->SetBackgroundColor(kPanelColour);
    }
    return true;
}

bool CUICtrlMenu::Render(CUIRenderQueue* queue, float time, int focused, int modal)
{
    CUICtrlContainer::Render(queue, time, focused, modal);
    // The headline is held apart from the item list, so it is drawn here, after the points and the
    // "EventOnRender" actions.
    if (m_headline)
        m_headline->Render(queue, time, focused, modal);
    return true;
}

// ---- table ----

bool CUICtrlTable::ReadDefinition(CCIDValuePair* block)
{
    using namespace ui_keys;
    // Read as a number and then truncated, so the file may give the count as 8 or as 8.0.
    float rows = 0.0f;
    ReadNumber(block, "RowCount", &rows);
    m_visible_rows = int32_t(rows);
    ReadNumber(block, "RowWidth", &m_row_width);
    ReadNumber(block, "RowHeight", &m_row_height);
    ReadNumber(block, "PointFontWidth", &m_point_font_w);
    ReadNumber(block, "PointFontHeight", &m_point_font_h);
    return CUICtrlContainer::ReadDefinition(block);
}

bool CUICtrlTable::Resolve(IUICtrlResolver* resolver)
{
    CUICtrlContainer::Resolve(resolver);
    float y = 0.0f;
    for (t_item& item : m_items) {
        CUICtrlBase* control = item.control;
        // Buttons keep the place and size they were given and take no row. The other items are
        // stacked from the table's top: with RowHeight 24 they sit at 0, 24 and 48.
        if (!control || control->IsButton())
            continue;
        control->SetSizeX(m_row_width);
        control->SetSizeY(m_row_height);
        control->SetPosX(0.0f);
        control->SetPosY(y);
        y += m_row_height;
        ApplyPointFont(control, m_point_font_w, m_point_font_h);
        control->SetAlign(GetAlign());
    }
    return true;
}

void CUICtrlTable::RefreshRows()
{
    // Item i shows row m_first_row + i, so with m_first_row 3 item 0 shows row 3. The index counts
    // buttons and unresolved items as well, so the row labels must lead the item list.
    for (int32_t i = 0; i < m_visible_rows && m_first_row + i < GetRowCount(); ++i) {
        CUICtrlBase* control = GetItemControl(i);
        if (control && control->GetKind() == KIND_LABEL)
            static_cast<CUICtrlTextLabel*>(control)->SetCaptionW(m_rows[size_t(m_first_row + i)].c_str(), 0);
    }
}

void CUICtrlTable::Scroll(int down)
{
    m_first_row += down ? 1 : -1;
    // Keeps the last page full: 20 rows with 8 visible allow first rows 0 to 12. With fewer rows
    // than places the inner maximum gives 0, which also keeps the upper bound of the clamp from
    // falling below the lower one.
    m_first_row = std::clamp(m_first_row, 0, std::max(0, GetRowCount() - m_visible_rows));
    RefreshRows();
}

// An index outside the existing rows appends instead of leaving a gap: with 3 rows, both -1 and 10
// create row 3. Text beyond kMaxRowText is cut off and null gives an empty row. The labels are not
// touched until RefreshRows runs.
void CUICtrlTable::SetRowText(int32_t index, const char16_t* text)
{
    std::u16string row = text ? std::u16string(text).substr(0, kMaxRowText) : std::u16string();
    if (index >= 0 && index < GetRowCount())
        m_rows[size_t(index)] = std::move(row);
    else
        m_rows.push_back(std::move(row));
}

// ---- dialog ----

bool CUICtrlDlg::ReadDefinition(CCIDValuePair* block)
{
    // A negative timeout switches the timeout off, while 0 makes it due as soon as the dialog is
    // shown.
    ui_keys::ReadNumber(block, "Timeout", &m_timeout);
    return CUICtrlContainer::ReadDefinition(block);
}

bool CUICtrlDlg::Render(CUIRenderQueue* queue, float time, int focused, int modal)
{
    // Fires before the container decides whether anything is drawn, so it also runs for a disabled
    // dialog that is not drawn.
    FireEvent(EventKey("EventOnDraw"));
    // Counts from the time passed to SetVisible, which must therefore be on the same clock as
    // GetGameTime. A dialog shown at 10 with a timeout of 5 is due from 15 on, and the event fires
    // at every Render from then until a later show time is stored.
    if (m_timeout >= 0.0f && m_manager->GetGameTime() >= GetShowTime() + m_timeout)
        FireEvent(EventKey("EventOnTimeout"));
    return CUICtrlContainer::Render(queue, time, focused, modal);
}

bool CUICtrlDlg::ActionBegin(int32_t code)
{
    // The options action is consumed only if the dialog defines actions for it; otherwise it goes
    // on to the items like any other code.
    if (code == kActionOptions && !FireEvent(EventKey("EventOnOptions")))
        return false;
    return CUICtrlContainer::ActionBegin(code);
}
