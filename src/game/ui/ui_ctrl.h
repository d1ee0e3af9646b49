// CUICtrlBase: one control of the UI, read from its definition block in a
// ".ui" file and owned by the UI manager. It keeps the block, its name, place,
// size, alignment, enabled, focused and visible state and its background (an
// image loaded only while the control is visible, or a solid colour). The
// kinds - labels, paragraphs, sliders, menus, tables and dialogs - derive from
// it; Create makes one from its kind word.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <memory>
#include <string>

class CCIDValuePair;
class CIStream;
class CUIMgr;
class CUICtrlContainer;
class CUIRenderQueue;
struct t_input_event;

// Looks a control up by name for Resolve.
class IUICtrlResolver {
public:
    virtual ~IUICtrlResolver() = default;
    virtual class CUICtrlBase* Find(const char* name) = 0;
};

class CUICtrlBase : public CBaseObject {
public:
    // Action codes of the input actions the UI reacts to.
    static constexpr int32_t kActionClick = 10001;
    static constexpr int32_t kActionEscape = 10004;
    static constexpr int32_t kActionOptions = 10005;
    // Background of "color" and of menu points.
    static constexpr uint32_t kPanelColour = 0xF0202020;
    // The kind words; Create matches them without regard to case.
    enum EKind { KIND_LABEL, KIND_PARAGRAPH, KIND_SLIDER, KIND_MENU, KIND_TABLE, KIND_DLG };

    explicit CUICtrlBase(CUIMgr* manager, EKind kind);
    ~CUICtrlBase() override;
    CUICtrlBase(const CUICtrlBase&) = delete;
    CUICtrlBase& operator=(const CUICtrlBase&) = delete;

    // A control of the kind word for the manager, or null for another word.
    static std::unique_ptr<CUICtrlBase> Create(const char* kind, CUIMgr* manager);

    // Reads the keys of the block (the kind's own first, then the shared ones) → false when a
    // required key is missing.
    virtual bool ReadDefinition(CCIDValuePair* block);
    // Reads the block from the stream and then the definition → false (and no block) on failure.
    bool Load(CIStream* stream);
    // Links item references; the base has none.
    virtual bool Resolve(IUICtrlResolver* resolver);

    EKind GetKind() const { return m_kind; }
    bool IsContainer() const { return m_kind >= KIND_MENU; }
    uint32_t GetNameKey() const { return m_name_key; }
    // The name, or null when empty.
    const char* GetName() const { return m_name.empty() ? nullptr : m_name.c_str(); }
    void SetName(const char* name);
    float GetSizeX() const { return m_size_x; }
    float GetSizeY() const { return m_size_y; }
    // Absolute position: the parent's plus the own one.
    float GetPosX() const;
    float GetPosY() const;
    void SetPosX(float x) { m_pos_x = x; }
    void SetPosY(float y) { m_pos_y = y; }
    void SetSizeX(float x) { m_size_x = x; }
    void SetSizeY(float y) { m_size_y = y; }
    virtual void SetAlign(int32_t align) { m_align = align; }
    int32_t GetAlign() const { return m_align; }
    int32_t GetZOrder() const { return m_zorder; }
    bool IsButton() const { return (m_flags & 1) != 0; }
    // The image is loaded at the next SetVisible(true); a held texture is released first.
    int SetBackgroundImage(const char* name, int from_gui_folder, int load_flag);
    // Releases a held texture and the image name; the background type stays.
    int SetBackgroundColor(uint32_t colour);
    int GetBackgroundType() const { return m_background_type; }
    const std::string& GetBackgroundImage() const { return m_image; }
    uint32_t GetBackgroundTexture() const { return m_background_texture; }
    uint32_t GetBackgroundColor() const { return m_background_colour; }
    void SetEnabled(int enabled) { m_enabled = enabled != 0; }
    bool IsEnabled() const { return m_enabled; }
    void SetFocused(int focused) { m_focused = focused != 0; }
    bool IsFocused() const { return m_focused; }
    // Stores flag and time, releases a held background and loads the image when shown → false
    // when the image does not load.
    virtual bool SetVisible(int visible, float time);
    bool IsVisible() const { return m_visible; }
    float GetShowTime() const { return m_show_time; }
    CUIMgr* GetManager() const { return m_manager; }
    CUICtrlContainer* GetParent() const { return m_parent; }
    // A control keeps the first parent it is given, and never becomes its own ancestor → true
    // when the container is its parent afterwards.
    bool SetParent(CUICtrlContainer* parent);
    // The cursor inside the own rectangle moved by (dx, dy), edges included.
    bool IsMouseInside(int32_t dx, int32_t dy) const;
    // Draws the control → true.
    virtual bool Render(CUIRenderQueue* queue, float time, int focused, int modal);
    // Input actions: true = not consumed.
    virtual bool ActionBegin(int32_t code);
    virtual bool ActionEnd(int32_t code);
    // A device event: true = consumed.
    virtual bool RawInput(float time, const t_input_event& event);
    void SetColorOverride(uint32_t colour)
    {
        m_colour_override = colour;
        m_override_set = true;
    }
    void ClearColorOverride() { m_override_set = false; }
    bool HasColorOverride() const { return m_override_set; }
    uint32_t GetColorOverride() const { return m_colour_override; }

protected:
    // The first step of every Render: false when nothing of the control is drawn.
    bool RenderBase(CUIRenderQueue* queue);
    void ReleaseBackground();
    // The parent's absolute position truncated (0, 0 without a parent).
    int32_t ParentX() const;
    int32_t ParentY() const;

    CUIMgr* m_manager;

private:
    EKind m_kind;
    std::unique_ptr<CCIDValuePair> m_block;
    std::string m_name;
    uint32_t m_name_key = 0xFFFFFFFF;
    bool m_enabled = true;
    bool m_focused = false;
    bool m_visible = false;
    float m_show_time = 0.0f;
    float m_pos_x = 0.0f, m_pos_y = 0.0f, m_size_x = 1024.0f, m_size_y = 768.0f;
    uint32_t m_flags = 0;
    int32_t m_align = 1;
    CUICtrlContainer* m_parent = nullptr;
    int32_t m_zorder = 0;
    int32_t m_background_type = 0;
    std::string m_image;
    int32_t m_image_load_flag = 0;
    int32_t m_image_from_gui = 0;
    uint32_t m_background_texture = 0;
    uint32_t m_background_colour = 0;
    bool m_override_set = false;
    uint32_t m_colour_override = 0;
    bool m_dont_draw_disabled = false;
};

// Typed reads of a definition block; a missing or unreadable key leaves *out as it is.
namespace ui_keys {
void ReadNumber(CCIDValuePair* block, const char* key, float* out);
void ReadInt(CCIDValuePair* block, const char* key, int32_t* out);
void ReadColour(CCIDValuePair* block, const char* key, uint32_t* out);
void ReadString(CCIDValuePair* block, const char* key, std::string* out);
bool HasFlag(CCIDValuePair* block, const char* key);
}  // namespace ui_keys
