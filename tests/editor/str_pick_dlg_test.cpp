// The string pick dialog on a started core: the string table's keys offered
// in the selection dialog, chosen through queued key presses.
#include "core/server/engine_core.h"
#include "editor/enums/pick_dlg.h"
#include "lipsync_core_fixture.h"

#include <SDL.h>

#include <memory>
#include <string>

namespace {

// The id the next window SDL makes will get (ids count up by one).
uint32_t NextWindowId()
{
    SDL_Window* probe = SDL_CreateWindow("probe", 0, 0, 8, 8, SDL_WINDOW_HIDDEN);
    EXPECT_NE(probe, nullptr);
    uint32_t id = probe ? SDL_GetWindowID(probe) + 1 : 0;
    SDL_DestroyWindow(probe);
    return id;
}

void PushKey(uint32_t window, SDL_Scancode scancode)
{
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

} // namespace

class StrPickDlgTest : public LipSyncCoreTest {
protected:
    void SetUp() override
    {
        LipSyncCoreTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SetStringKeys({"STR_ONE", "STR_TWO", "STR_THREE"});
        m_picker.reset(dynamic_cast<CStrPickDlg*>(Core()->CreateObject(kStrPickerFactory)));
        ASSERT_NE(m_picker, nullptr);
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    std::unique_ptr<CStrPickDlg> m_picker;
};

TEST_F(StrPickDlgTest, WithoutAChoiceOrAnEnumeratorTheCurrentValueStays)
{
    std::string out;
    // No queued events: the headless dialog gives no choice.
    EXPECT_STREQ(m_picker->Pick(out, "STR_TWO", "str_strtab"), "STR_TWO");
    // Cancel after moving the selection.
    uint32_t window = NextWindowId();
    PushKey(window, SDL_SCANCODE_DOWN);
    PushKey(window, SDL_SCANCODE_ESCAPE);
    EXPECT_STREQ(m_picker->Pick(out, "STR_ONE", "str_strtab"), "STR_ONE");
    // Unknown source texts and factories that are no enumerators are never offered.
    for (const char* spec : {"no_such", "lipsync_mgr", "", kStrPickerFactory}) {
        PushKey(NextWindowId(), SDL_SCANCODE_RETURN);
        EXPECT_STREQ(m_picker->Pick(out, "kept", spec), "kept") << spec;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

TEST_F(StrPickDlgTest, QueuedKeysChooseAString)
{
    // The keys in table order are STR_ONE, STR_THREE, STR_TWO; the list opens on the first.
    std::string out;
    uint32_t window = NextWindowId();
    PushKey(window, SDL_SCANCODE_DOWN);
    PushKey(window, SDL_SCANCODE_RETURN);
    EXPECT_STREQ(m_picker->Pick(out, "not listed", "str_strtab"), "STR_THREE");
    // The current value is selected: one step down from STR_THREE.
    window = NextWindowId();
    PushKey(window, SDL_SCANCODE_DOWN);
    PushKey(window, SDL_SCANCODE_RETURN);
    EXPECT_STREQ(m_picker->Pick(out, "STR_THREE", "str_strtab"), "STR_TWO");
}
