/*
 * Reads the keys shared by the kinds of UI control and gives the default behaviour that the
 * derived kinds build on. Create picks a class from a kind word, Load reads a block and passes it
 * to the virtual ReadDefinition, and Resolve links controls by name afterwards. Positions are
 * stored relative to the parent and added up on each query, so moving a container moves what it
 * holds. A background image is only a name until SetVisible loads it, and RenderBase then draws
 * the texture or a solid quad. Textures go through the manager's draw interface, so the manager
 * must outlive any control that holds one.
 */
#include "game/ui/ui_ctrl.h"

#include "foundation/io/istream.h"
#include "foundation/strings/crc32.h"
#include "foundation/values/value_pair.h"
#include "game/ui/ui_ctrl_container.h"
#include "game/ui/ui_ctrl_text.h"
#include "game/ui/ui_mgr.h"
#include "game/ui/ui_render_queue.h"

#include <strings.h>

namespace ui_keys {

// An integer is tried first and converted, so both 20 and 20.5 work as a size or position.
void ReadNumber(CCIDValuePair* block, const char* key, float* out)
{
    int32_t whole = 0;
    float real = 0.0f;
    if (block->GetInt(key, &whole))
        *out = float(whole);
    else if (block->GetFloat(key, &real))
        *out = real;
}

void ReadInt(CCIDValuePair* block, const char* key, int32_t* out) { block->GetInt(key, out); }

// Colours arrive as signed integers and the cast keeps their bits: -1 becomes 0xFFFFFFFF.
void ReadColour(CCIDValuePair* block, const char* key, uint32_t* out)
{
    int32_t value = 0;
    if (block->GetInt(key, &value))
        *out = uint32_t(value);
}

void ReadString(CCIDValuePair* block, const char* key, std::string* out)
{
    const char* value = nullptr;
    if (block->GetString(key, &value) && value)
        *out = value;
}

bool HasFlag(CCIDValuePair* block, const char* key) { return block->Has(key) != 0; }

}  // namespace ui_keys

CUICtrlBase::CUICtrlBase(CUIMgr* manager, EKind kind) : m_manager(manager), m_kind(kind) {}

CUICtrlBase::~CUICtrlBase() { ReleaseBackground(); }

std::unique_ptr<CUICtrlBase> CUICtrlBase::Create(const char* kind, CUIMgr* manager)
{
    // The index in this table is cast to EKind, so the words must stay in the enum's order. A null
    // kind skips the loop and yields null.
    static const char* const kWords[] = {"label", "paragraph", "slider", "menu", "table", "dlg"};
    for (int i = 0; kind && i < 6; ++i) {
        if (strcasecmp(kind, kWords[i]) != 0)
            continue;
        switch (EKind(i)) {
        case KIND_LABEL: return std::make_unique<CUICtrlTextLabel>(manager);
        case KIND_PARAGRAPH: return std::make_unique<CUICtrlParagraph>(manager);
        case KIND_SLIDER: return std::make_unique<CUICtrlSlider>(manager);
        case KIND_MENU: return std::make_unique<CUICtrlMenu>(manager);
        case KIND_TABLE: return std::make_unique<CUICtrlTable>(manager);
        case KIND_DLG: return std::make_unique<CUICtrlDlg>(manager);
        }
    }
    return nullptr;
}

bool CUICtrlBase::ReadDefinition(CCIDValuePair* block)
{
    using namespace ui_keys;
    std::string id;
    ReadString(block, "ID", &id);
    // The ID is the one key required here; without it the control could not be found by name.
    if (id.empty())
        return false;
    SetName(id.c_str());
    ReadInt(block, "ZOrder", &m_zorder);
    std::string background;
    const char* image = nullptr;
    const char* value = nullptr;
    if (block->Get("BackgroundType", &value, &image) && value)
        background = value;
    if (background == "image") {
        // The GUI folder is assumed for images named in a definition. The texture itself waits for
        // SetVisible.
        SetBackgroundImage(image, 1, 0);
    } else if (background == "color") {
        m_background_type = 2;
        m_background_colour = kPanelColour;
    } else if (background == "black_color") {
        m_background_type = 2;
        m_background_colour = 0xFF000000;
    }
    ReadNumber(block, "SizeX", &m_size_x);
    ReadNumber(block, "SizeY", &m_size_y);
    // The three tests run in turn and the last flag present wins: a block with both AlignRight and
    // AlignLeft ends up with 0. With none of them the alignment stays as it was, initially 1.
    if (HasFlag(block, "AlignRight"))
        m_align = 2;
    if (HasFlag(block, "AlignCenter"))
        m_align = 1;
    if (HasFlag(block, "AlignLeft"))
        m_align = 0;
    if (HasFlag(block, "Button"))
        m_flags |= 1;
    m_dont_draw_disabled = HasFlag(block, "DontDrawDisabled");
    return true;
}

bool CUICtrlBase::Load(CIStream* stream)
{
    // The block is kept only when both steps succeed. Members that ReadDefinition set before
    // failing are not rolled back.
    m_block = std::make_unique<CCIDValuePair>();
    if (m_block->ReadPairs(stream) && ReadDefinition(m_block.get()))
        return true;
    m_block.reset();
    return false;
}

bool CUICtrlBase::Resolve(IUICtrlResolver*) { return true; }

void CUICtrlBase::SetName(const char* name)
{
    m_name = name ? name : "";
    // An empty name leaves the key unchanged, which is 0xFFFFFFFF on a control that was never
    // named.
    if (!m_name.empty())
        m_name_key = NameCrc(m_name.c_str());
}

// Recurses up the parents: a label at 20 in a menu at 100, itself without a parent, gives 120.
float CUICtrlBase::GetPosX() const { return m_parent ? m_parent->GetPosX() + m_pos_x : m_pos_x; }

float CUICtrlBase::GetPosY() const { return m_parent ? m_parent->GetPosY() + m_pos_y : m_pos_y; }

int32_t CUICtrlBase::ParentX() const { return m_parent ? int32_t(m_parent->GetPosX()) : 0; }

int32_t CUICtrlBase::ParentY() const { return m_parent ? int32_t(m_parent->GetPosY()) : 0; }

void CUICtrlBase::ReleaseBackground()
{
    if (m_background_texture && m_manager->GetDraw())
        m_manager->GetDraw()->ReleaseTexture(m_background_texture);
    // Zeroing the handle keeps a later call, such as the destructor's, from releasing the same
    // texture twice.
    m_background_texture = 0;
}

int CUICtrlBase::SetBackgroundImage(const char* name, int from_gui_folder, int load_flag)
{
    m_background_type = 1;
    if (m_background_texture) {
        ReleaseBackground();
        m_image.clear();
    }
    if (name && *name) {
        m_image = name;
        m_image_from_gui = from_gui_folder;
        m_image_load_flag = load_flag;
    }
    return 1;
}

int CUICtrlBase::SetBackgroundColor(uint32_t colour)
{
    ReleaseBackground();
    m_image.clear();
    m_background_colour = colour;
    return 1;
}

bool CUICtrlBase::SetVisible(int visible, float time)
{
    m_visible = visible != 0;
    m_show_time = time;
    // The old texture goes first even if the control is already visible, so each call that shows
    // it loads the image anew and none is held while hidden. Having no image or no draw interface
    // counts as success.
    ReleaseBackground();
    if (!m_visible || m_image.empty() || !m_manager->GetDraw())
        return true;
    const std::string path = m_image_from_gui ? "DATA\\TEXTURES\\GUI\\" + m_image : m_image;
    m_background_texture = m_manager->GetDraw()->LoadTexture(path.c_str(), m_image_load_flag ? 0x40200 : 0x200);
    return m_background_texture != 0;
}

bool CUICtrlBase::SetParent(CUICtrlContainer* parent)
{
    // Walks from the proposed parent upwards to refuse a cycle: if menu A holds B, then
    // A.SetParent(B) meets A and fails. The walk is skipped once a parent is set, as only the
    // comparison at the end matters then.
    for (const CUICtrlBase* up = parent; up && !m_parent; up = up->m_parent)
        if (up == this)
            return false;
    if (!m_parent)
        m_parent = parent;
    return m_parent == parent;
}

bool CUICtrlBase::IsMouseInside(int32_t dx, int32_t dy) const
{
    const float x = m_manager->GetMouseX(), y = m_manager->GetMouseY();
    // Uses the position relative to the parent, so the caller passes the parent's absolute
    // position as the offset. With dx 100, position 20 and width 50, the cursor hits from 120 to
    // 170.
    const float left = m_pos_x + float(dx), top = m_pos_y + float(dy);
    return x >= left && x <= left + m_size_x && y >= top && y <= top + m_size_y;
}

bool CUICtrlBase::RenderBase(CUIRenderQueue* queue)
{
    if (!m_enabled && m_dont_draw_disabled)
        return false;
    // An image background whose texture is not loaded draws nothing, while a solid colour is a
    // quad with texture 0.
    if (m_background_type == 1 && m_background_texture)
        queue->DrawQuad(m_background_texture, 0, 0, 1, 1, GetPosX(), GetPosY(), m_size_x, m_size_y, 0xFFFFFFFF);
    else if (m_background_type == 2)
        queue->DrawQuad(0, 0, 0, 1, 1, GetPosX(), GetPosY(), m_size_x, m_size_y, m_background_colour);
    return true;
}

bool CUICtrlBase::Render(CUIRenderQueue* queue, float, int, int)
{
    RenderBase(queue);
    return true;
}

// The action methods answer true and RawInput false, both meaning not consumed, so a container's
// loop goes on to its next item.
bool CUICtrlBase::ActionBegin(int32_t) { return true; }

bool CUICtrlBase::ActionEnd(int32_t) { return true; }

bool CUICtrlBase::RawInput(float, const t_input_event&) { return false; }
