/*
 * Runs a dialog around one control model: SDL events become mouse and key calls on the model, and
 * the controls' commands come back through OnCommand because the dialog registers itself as the
 * model's sink. Quitting and closing the window enter at the same OnCommand. EndDialog only
 * records the end and its value; the event loops look at that flag between events. Painting goes
 * from the model into a software canvas and from there to the window's surface. Open must succeed
 * before a loop can run, while controls, icon and font last from one opening to the next.
 */
#include "platform/dialog/dialog.h"

#include <SDL.h>

#include <algorithm>

#include "foundation/kernel/debug_output.h"
#include "platform/dialog/dialog_painter.h"
#include "platform/font/glyph_font.h"
#include "platform/image/pixel_convert.h"
#include "platform/sdl/event_pump.h"
#include "platform/sdl/sdl_system.h"

namespace {

// The image's first level as 0xAARRGGBB pixels; false for an image the image layer cannot convert.
bool ImageToPixels(const CImage& image, std::vector<uint32_t>* pixels, int* width, int* height)
{
    CImage converted;
    // The outputs are written only after a successful conversion, so a failure leaves the caller's
    // values as they were.
    if (image.IsEmpty() || !ConvertImage(image, D3DFMT_A8R8G8B8, false, &converted))
        return false;
    const t_image_level& level = converted.Level(0, 0);
    *width = int(level.width);
    *height = int(level.height);
    pixels->resize(size_t(level.width) * level.height);
    for (uint32_t y = 0; y < level.height; ++y) {
        // Source rows are pitch bytes apart, which may be more than width * 4; the result is
        // packed with no gap between rows.
        const uint8_t* row = level.data.data() + y * level.pitch;
        for (uint32_t x = 0; x < level.width; ++x) {
            // Assembling the value by shifts keeps it independent of the host's byte order: bytes
            // 10 20 30 FF (hex) give 0xFF302010.
            const uint8_t* texel = row + x * 4;  // blue, green, red, alpha
            (*pixels)[size_t(y) * level.width + x] =
                uint32_t(texel[0]) | uint32_t(texel[1]) << 8 | uint32_t(texel[2]) << 16 | uint32_t(texel[3]) << 24;
        }
    }
    return true;
}

// The window an event is addressed to; 0 for events of no window.
uint32_t EventWindowId(const SDL_Event& event)
{
    // SDL_Event is a union, so the window id has to be read through the member that belongs to the
    // type. SDL numbers windows from 1, which leaves 0 free for "none".
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return 0;
    }
}

}  // namespace

CDialog::CDialog(const t_dialog_template& dialog_template)
    : m_caption(dialog_template.caption ? dialog_template.caption : "")
{
    m_model.SetSink(this);
    m_font = CGlyphFont::OpenSans(EFontWeight::REGULAR, PointsToEmHeight(dialog_template.font_points));
    // Without a font the default base units still give the controls a layout, so they can be
    // created and filled; only Open refuses.
    t_base_units base = m_font ? BaseUnitsOfFont(*m_font) : CDialogUnits().GetBase();
    int cell_height = m_font ? m_font->GetCellHeight() : base.y;
    m_model.SetLayout(base, cell_height, dialog_template.width, dialog_template.height);
    for (const t_dialog_item& item : dialog_template.items)
        m_model.AddControl(item.kind, item.id, item.text, item.rect, item.flags);
}

CDialog::~CDialog()
{
    Close();
    SDL_FreeSurface(m_icon);
}

int CDialog::DoModal()
{
    // Open may already have met an EndDialog call in OnInitDialog; the loop then returns that
    // value on its first pass without handling an event.
    int result = Open() ? RunModalLoop() : DIALOG_FAILED;
    Close();
    return result;
}

int CDialog::RunModalLoop()
{
    if (!m_window)
        return DIALOG_FAILED;
    // The queue is drained before the display is checked, so queued events can end the dialog even
    // where nothing could be waited for.
    while (!ProcessEvents()) {
        if (!HasDesktopDisplay()) {
            DebugPrintf("Dialog \"%s\": no display to wait on; the queued events did not end it\n",
                        m_caption.c_str());
            return DIALOG_FAILED;
        }
        WaitSdlEvent();
    }
    return m_result;
}

int CDialog::Open()
{
    // Closing first lets an open dialog be opened again without leaking its window. The end state
    // is reset here, ahead of OnInitDialog, so that an EndDialog made there is kept.
    Close();
    m_ended = false;
    m_result = DIALOG_FAILED;
    if (!m_font) {
        DebugPrintf("Dialog \"%s\": no font to draw with\n", m_caption.c_str());
        return 0;
    }
    if (!InitSdlSubsystems(SDL_INIT_VIDEO | SDL_INIT_EVENTS))
        return 0;
    const t_pixel_rect& client = m_model.GetClientRect();
    // Created hidden, so the user does not see the window before its controls are filled. Its
    // client size equals the model's client rectangle, which lets mouse positions and canvas
    // pixels be used unscaled.
    m_window = SDL_CreateWindow(m_caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, client.width,
                                client.height, SDL_WINDOW_HIDDEN);
    if (!m_window) {
        DebugPrintf("Dialog \"%s\": cannot create the window: %s\n", m_caption.c_str(), SDL_GetError());
        return 0;
    }
    if (m_icon)
        SDL_SetWindowIcon(m_window, m_icon);
    OnInitDialog();
    // Focus is chosen after OnInitDialog, when the controls have the state the derived class gave
    // them.
    m_model.FocusFirst();
    SDL_ShowWindow(m_window);
    SDL_RaiseWindow(m_window);
    Paint();
    return 1;
}

void CDialog::Close()
{
    m_model.CloseList();
    // The null check and reset make repeated calls harmless: DoModal, Open and the destructor all
    // call this whether or not a window exists. The result and ended flag stay readable.
    if (m_window) {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
}

bool CDialog::ProcessEvents()
{
    // SDL_PollEvent stops at a marker its previous call left in the queue, which a loop that ends
    // early leaves behind; one pump and reading the queue directly drain it whatever is in it.
    SDL_PumpEvents();
    SDL_Event event;
    // The ended flag is tested before an event is taken, so events behind the one that ended the
    // dialog stay queued for whoever reads next. SDL_PeepEvents answers 0 for an empty queue and a
    // negative number on error; both stop the loop.
    while (!m_ended && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
        HandleEvent(event);
    if (!m_ended)
        Paint();
    return m_ended;
}

void CDialog::EndDialog(int result)
{
    // The window is not destroyed here, so a command handler can call this while the model is
    // still dealing with the input. A second call before the loop checks replaces the value.
    m_ended = true;
    m_result = result;
}

bool CDialog::IsOurs(uint32_t window_id) const
{
    // Without the window check, a closed dialog would claim events of no window: SDL answers id 0
    // for a null window, equal to EventWindowId's default.
    return m_window && window_id == SDL_GetWindowID(m_window);
}

void CDialog::HandleEvent(const SDL_Event& event)
{
    // Tested before the window check because a quit event carries no window id and would otherwise
    // be passed on to the pump.
    if (event.type == SDL_QUIT) {
        OnCommand(DIALOG_ID_CANCEL, DIALOG_NOTIFY_CLICKED);
        return;
    }
    if (!IsOurs(EventWindowId(event))) {
        DispatchSdlEvent(event);
        return;
    }
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            OnCommand(DIALOG_ID_CANCEL, DIALOG_NOTIFY_CLICKED);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT)
            m_model.MouseDown(event.button.x, event.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
            m_model.MouseUp(event.button.x, event.button.y);
        break;
    case SDL_MOUSEMOTION:
        m_model.MouseMove(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEWHEEL:
        // A flipped wheel reports its movement with the sign reversed; a y of -1 is handed on as
        // 1.
        m_model.Wheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
        break;
    case SDL_KEYDOWN:
        HandleKey(event.key);
        break;
    default:  // key releases and text: nothing for the dialog
        break;
    }
}

void CDialog::HandleKey(const SDL_KeyboardEvent& event)
{
    struct t_key {
        SDL_Scancode scancode;
        EDialogKey key;
        bool repeats;
    };
    // Scancodes name key positions, so the table holds for any keyboard layout. Keys marked false
    // ignore auto-repeat: holding Enter or Space acts once, while Tab and the arrows keep moving.
    static const t_key kKeys[] = {
        {SDL_SCANCODE_TAB, EDialogKey::TAB, true},       {SDL_SCANCODE_SPACE, EDialogKey::SPACE, false},
        {SDL_SCANCODE_RETURN, EDialogKey::ENTER, false}, {SDL_SCANCODE_KP_ENTER, EDialogKey::ENTER, false},
        {SDL_SCANCODE_ESCAPE, EDialogKey::ESCAPE, false}, {SDL_SCANCODE_UP, EDialogKey::UP, true},
        {SDL_SCANCODE_DOWN, EDialogKey::DOWN, true},     {SDL_SCANCODE_F4, EDialogKey::F4, false},
    };
    for (const t_key& key : kKeys)
        if (key.scancode == event.keysym.scancode && (key.repeats || !event.repeat))
            return m_model.KeyDown(key.key, (event.keysym.mod & KMOD_SHIFT) != 0);
}

// An override that wants the default OK and Cancel, including Escape, window close and quit, has
// to call this one for the commands it does not handle.
void CDialog::OnCommand(int id, int notification)
{
    if (notification != DIALOG_NOTIFY_CLICKED)
        return;
    if (id == DIALOG_ID_OK)
        OnOK();
    else if (id == DIALOG_ID_CANCEL)
        OnCancel();
}

void CDialog::Paint()
{
    if (!m_window || !m_font)
        return;
    PaintDialog(m_model, *m_font, &m_canvas);
    SDL_Surface* target = SDL_GetWindowSurface(m_window);
    // This surface borrows the canvas's pixels without copying, so it must not outlive this call;
    // the blit only reads them, which makes the const_cast harmless. Rows are width * 4 bytes,
    // 1200 for 300 pixels. The format has no alpha, so the blit copies instead of blending.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(m_canvas.GetPixels()),
                                                             m_canvas.GetWidth(), m_canvas.GetHeight(), 32,
                                                             m_canvas.GetWidth() * 4, SDL_PIXELFORMAT_RGB888);
    if (!target || !source || SDL_BlitSurface(source, nullptr, target, nullptr) != 0 ||
        SDL_UpdateWindowSurface(m_window) != 0)
        DebugPrintf("Dialog \"%s\": cannot paint: %s\n", m_caption.c_str(), SDL_GetError());
    // Only the wrapper is freed, null being accepted; the target surface belongs to the window.
    SDL_FreeSurface(source);
}

int CDialog::SetBitmap(int id, const CImage& image)
{
    CDialogControl* control = GetControl(id);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    // On failure the control keeps the picture it had.
    if (!control || !ImageToPixels(image, &pixels, &width, &height)) {
        DebugPrintf("Dialog \"%s\": no picture for control %d\n", m_caption.c_str(), id);
        return 0;
    }
    control->SetBitmap(std::move(pixels), width, height);
    return 1;
}

int CDialog::SetIcon(const CImage& image)
{
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!ImageToPixels(image, &pixels, &width, &height)) {
        DebugPrintf("Dialog \"%s\": no icon picture\n", m_caption.c_str());
        return 0;
    }
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) {
        DebugPrintf("Dialog \"%s\": no icon surface: %s\n", m_caption.c_str(), SDL_GetError());
        return 0;
    }
    // Copied row by row because SDL chooses the surface's pitch, which may exceed width * 4.
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.data() + size_t(y) * width, width,
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(icon->pixels) + size_t(y) * icon->pitch));
    // The old icon goes only once the new one is complete, so a failure above leaves it in use.
    // With no window open, the new icon is kept and Open applies it.
    SDL_FreeSurface(m_icon);
    m_icon = icon;
    if (m_window)
        SDL_SetWindowIcon(m_window, m_icon);
    return 1;
}
