// Reads arbitrary bytes as the UI definition file DATA\SCRIPTS\GUI\fuzz.ui
// through the manager's Init, resolves, shows every dialog, renders one frame
// into a recording 2-D layer and feeds a few actions and mouse moves. Whatever
// the bytes, the only errors are the value-pair reader's and the manager's
// messages, and every frame ends.
#include "../core/fuzz_data_folder.h"
#include "null_ui_draw.h"
#include "support/render/files_core.h"
#include "support/script/memory_script_core.h"

#include "foundation/kernel/kernel.h"
#include "foundation/platform_services.h"
#include "game/client/client_game.h"
#include "game/game_imports.h"
#include "game/input/input_records.h"
#include "game/ui/ui_ctrl_container.h"
#include "game/ui/ui_mgr.h"
#include "script/compile/simscript_compiler.h"
#include "script/compile/global_block.h"
#include "script/server/script_server.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// A core over a temporary root whose shell only counts its lines.
class CFuzzCore final : public CFilesCore {
public:
    using CFilesCore::CFilesCore;
    int ExecuteCommand(const char*, ...) override { return ++m_commands, 1; }
    CBaseObject* GetCurrentGame() override { return m_game; }
    int m_commands = 0;
    CBaseObject* m_game = nullptr;
};

class CFuzzGame final : public CClientGame {
public:
    using CClientGame::CClientGame;
    float GetRealTime() override { return m_now; }
    float m_now = 0.0f;
};

// The data folder (removed at exit) and the core over it, made once per process.
struct t_setting {
    std::string root = FuzzDataFolder("corvane-fuzz-ui");
    CFuzzCore core{root + "/"};
};

t_setting& Setting()
{
    static t_setting& setting = *new t_setting;
    return setting;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_setting& setting = Setting();
    WriteFuzzFile(setting.root, "DATA/SCRIPTS/GUI/fuzz.ui", data, size);
    CFuzzGame game(&setting.core);
    setting.core.m_game = &game;
    CNullUIDraw draw;
    // The UI script from memory.
    CMemoryScriptCore files("OnCreate { }\n");
    {
        CUIMgr manager(&setting.core, &draw);
        CSimscriptCompiler compiler(&files);
        std::unique_ptr<CGlobalBlock> globals;
        if (!compiler.CompileFile("ui.cfg", "", "", &globals))
            std::abort();
        manager.AttachScript(&compiler, std::move(globals));
        manager.Init();
        for (const auto& [key, control] : manager.GetControls())
            if (control->GetKind() == CUICtrlBase::KIND_DLG)
                manager.ShowDialog(static_cast<CUICtrlDlg*>(control.get()), key & 1);
        manager.Render(0.0f);
        t_input_event move;
        move.type = INPUT_EVENT_MOUSE_MOVE;
        t_input_action action;
        for (int32_t code : {CUICtrlBase::kActionClick, CUICtrlBase::kActionEscape, CUICtrlBase::kActionOptions}) {
            game.SetMousePosition(float(code % 7) / 7.0f, 0.5f);
            manager.ProcessRawInput(0.0f, move);
            action.action = code;
            manager.ProcessInputActionBegin(0.0f, action);
            manager.ProcessInputActionEnd(0.0f, action);
        }
        game.m_now = 1.0f;
        manager.Render(1.0f);
        manager.ReleaseScript();
    }
    setting.core.m_game = nullptr;
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
