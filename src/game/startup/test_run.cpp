#include "game/startup/test_run.h"

#include "foundation/random/mt_random.h"

#include "core/core_imports.h"
#include "core/server/engine_core.h"
#include "foundation/os/timer.h"
#include "game/client/client_game.h"
#include "game/startup/scripted_input.h"
#include "sound/system/music_system.h"
#include "sound/system/sound_system.h"

#include <cctype>

namespace {

// The script read last, handed to the input system of the run's game.
std::vector<t_script_input> g_script;

}  // namespace

CTestRun::~CTestRun()
{
    if (m_virtual_clock)
        SetVirtualClock(0);
}

bool CTestRun::ReadScript(std::string* error)
{
    g_script.clear();
    if (m_switches.input_script.empty())
        return true;
    std::string reason;
    if (ReadInputScriptFile(m_switches.input_script.c_str(), &g_script, &reason))
        return true;
    *error = "Input script \"" + m_switches.input_script + "\": " + reason;
    return false;
}

CInputSystem* CTestRun::CreateScriptedInput(CClientGame*) { return new CScriptedInput(std::move(g_script)); }

std::string CTestRun::LevelName(const std::string& path)
{
    static const char kFolder[] = "DATA\\SCENES\\";
    const size_t length = sizeof(kFolder) - 1;
    if (path.size() <= length)
        return path;
    for (size_t i = 0; i < length; ++i) {
        const char c = path[i] == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(path[i])));
        if (c != kFolder[i])
            return path;
    }
    return path.substr(length);
}

void CTestRun::OnMainLoopBegin(CClientGame* game)
{
    if (m_switches.fixed_step > 0.0f) {
        SetVirtualClock(1);
        m_virtual_clock = 1;
        game->SetTime(0.0f);
        game->SetFixedTimeStep(1, m_switches.fixed_step);
        // The generator seeded from the system's entropy would make every run play differently
        // (the AI's choices, a bullet's spread): a fixed-step run draws from one fixed seed.
        g_random.Seed(CTestRun::kFixedStepSeed);
        g_random.Reload();
    }
    if (m_switches.direct_start.empty() || game->SetDirectStartFile(LevelName(m_switches.direct_start).c_str()))
        return;
    int loaded = 0;
    if (!game->LoadLevel(LevelName(m_switches.direct_start).c_str(), &loaded, nullptr)) {
        game->Error("GAME_DIRECT_START: scene \"%s\" does not load", m_switches.direct_start.c_str());
        return;
    }
    game->BeginSimulation(0, 0);
}

void CTestRun::OnFrameEnd(CClientGame* game)
{
    ++m_frames;
    if (m_virtual_clock)
        AdvanceVirtualClock(double(m_switches.fixed_step) * 1000.0);
    auto* input = dynamic_cast<CScriptedInput*>(game->GetInputSystem());
    if (input)
        input->SetFrame(m_frames);
    const bool timed_out = m_switches.max_frames > 0 && m_frames >= m_switches.max_frames && !m_timed_out;
    if (timed_out || (m_switches.run_frames > 0 && m_frames == m_switches.run_frames) ||
        (input && input->IsQuitPlayed())) {
        m_timed_out |= timed_out ? 1 : 0;
        // The game time tells whether the run played or stood paused; a game-play game also tells
        // whether its play runs and whose player it has.
        game->Print(0xFFFFFF, "Test run: quits after %d frames at game time %.3f", m_frames, game->GetTime());
        if (CGamePlayIface* play = QueryCoreIface<CGamePlayIface>(game)) {
            const char* player = play->GetPlayerName();
            game->Print(0xFFFFFF, "Test run: player \"%s\", game play running %d", player ? player : "",
                        play->IsGameplayRunning());
        }
        // Whether the player hears the game: a pause of the audio that nothing gave back shows here.
        CEngineCore* core = game->GetCore();
        auto* sound = core ? dynamic_cast<CSoundSystem*>(core->GetSoundSystem()) : nullptr;
        if (sound && sound->GetMusicSystem())
            game->Print(0xFFFFFF, "Test run: sounds muted %d, music muted %d", sound->IsMuted(),
                        sound->GetMusicSystem()->IsMusicMuted());
        game->Quit();
    }
}
