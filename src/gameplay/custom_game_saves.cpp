// CCustomGame: saved games. A save is requested through the profile, written
// between two updates under a name of its own in <user folder>\saves with a
// 512 x 384 picture beside it, and replaces the record (and the files) of
// the save it takes the place of. The game's own part of the file is the
// game-state block; F5 and F9 go through the profile with their refusals.
#include "gameplay/custom_game.h"

#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token.h"
#include "foundation/object/scene_object_refs.h"
#include "foundation/os/dir.h"
#include "foundation/os/host_path.h"
#include "game/ui/ui_mgr.h"
#include "gameplay/hud/custom_hud.h"
#include "gameplay/player/custom_player.h"
#include "render/rend_device.h"
#include "sound/system/music_system.h"
#include "sound/system/sound_system.h"

#include <cstdio>

namespace {

// The boss bars of the HUD find their game objects through the game.
class CGameSceneObjectFinder final : public ISceneObjectFinder {
public:
    explicit CGameSceneObjectFinder(CCustomGame& game) : m_game(game) {}
    CBaseObject* FindSceneObject(const char* name) override { return m_game.FindSceneObject(name); }

private:
    CCustomGame& m_game;
};

// The next token has the kind → true (its text dropped).
bool NextTokenIs(CIStream* stream, int kind, double* value = nullptr)
{
    CToken token = stream->NextToken();
    const bool real = token.kind == TK_REAL || token.kind == TK_REALD;
    const bool ok = kind == TK_REAL ? real : token.kind == kind;
    if (ok && value)
        *value = token.value.d;
    token.Clear();
    return ok;
}

}  // namespace

int CCustomGame::RequestSave(int32_t slot, int quick, int autosave)
{
    // Without a level there is nothing to write, and behind the press-fire screen the request
    // would take the place of the screen's own: either way the audio is left alone.
    const char* refused = nullptr;
    if (!IsSimulationStarted() || !GetGameScene())
        refused = "no level is running";
    else if (m_request == REQUEST_PRESS_FIRE)
        refused = "the level waits behind its press-fire screen";
    if (refused) {
        Log("Save refused: %s", refused);
        return 0;
    }
    CSoundSystem* sound = GetGameSoundSystem();
    CMusicSystem* music = GetGameMusicSystem();
    // A request still pending has paused the audio: what the player had is what it found.
    if (m_request != REQUEST_SAVE) {
        m_save_request.music_was_paused = !music || music->IsMusicMuted();
        m_save_request.sounds_were_paused = !sound || sound->IsMuted();
    }
    m_save_request.quick = quick;
    m_save_request.autosave = autosave;
    m_save_request.slot = slot;
    m_request = REQUEST_SAVE;
    if (music)
        music->MuteMusic(1, 0.0f);
    if (sound)
        sound->MuteSounds(1);
    if (autosave)
        ShowGameSavedMessage();
    return 1;
}

void CCustomGame::ResumeSaveAudio()
{
    CSoundSystem* sound = GetGameSoundSystem();
    CMusicSystem* music = GetGameMusicSystem();
    if (music && !m_save_request.music_was_paused)
        music->MuteMusic(0, 0.0f);
    if (sound && !m_save_request.sounds_were_paused)
        sound->MuteSounds(0);
}

int CCustomGame::SaveGame(int within_level_start)
{
    const t_save_request request = m_save_request;
    const int pictured = GrabScreen();
    const std::string folder = m_profile->GetSavesFolder();
    MakeDirRecursive(HostPath(folder.c_str()).c_str());
    std::tm moment{};
    const std::string file = m_profile->NewSaveFileName(&moment);
    const int written = SaveGameState(file.c_str());
    // An auto save asked for by a level's start leaves the audio to the press-fire screen; any
    // other save gives it back (an auto save during play left it paused for the whole level).
    if (!request.autosave || !within_level_start)
        ResumeSaveAudio();
    if (!written)
        return 0;
    m_profile->DeleteReplacedFiles(request.quick, request.autosave, request.slot);
    m_profile->AddSaveRecord(file, moment, request.quick, request.autosave, request.slot, pictured);
    m_profile->SaveProfile();
    // A menu's table shows the new save now, not only when the menu is filled again.
    m_ui->RefillSaveTables();
    Print(0xFFFFFF, "Game saved to \"%s\" at game time %.3f", file.c_str(), GetTime());
    return 1;
}

int CCustomGame::GrabScreen()
{
    m_grabbing = 1;
    Render(GetTime(), 0.0f);
    MakeDirRecursive(HostPath(m_profile->GetSavesFolder().c_str()).c_str());
    char path[1024];
    std::snprintf(path, sizeof(path), kGrabbedPicture, m_profile->GetUserFolder().c_str());
    // An older grab left in the folder is no picture of this save.
    std::remove(HostPath(path).c_str());
    CRendDevice* device = GetRenderDevice();
    const int written = device ? device->SaveScreenshot(path, kSavePictureWidth, kSavePictureHeight) : 0;
    m_grabbing = 0;
    return written;
}

bool CCustomGame::WriteObject(COStream* stream, void* context)
{
    stream->WriteString("game_state");
    stream->Printf("{\n");
    if (!CClientGame::WriteObject(stream, context) || !m_hud->Write(stream, context))
        return false;
    stream->Printf("// sim time\n");
    stream->WriteFloat(GetTime());
    stream->Printf("}\n");
    return true;
}

bool CCustomGame::ReadObject(CIStream* stream, void* context)
{
    if (!NextTokenIs(stream, TK_STRING) || !NextTokenIs(stream, TK_LBRACE)) {
        Error("%s: syntax error", "CCustomGame::Init");
        return false;
    }
    CGameSceneObjectFinder finder(*this);
    if (!CClientGame::ReadObject(stream, context) || !m_hud->Read(stream, context ? context : &finder))
        return false;
    double time = 0.0;
    if (!NextTokenIs(stream, TK_REAL, &time)) {
        Error("%s: syntax error", "CCustomGame::Init");
        return false;
    }
    SetTime(float(time));
    // Script-driven slow motion never survives a load.
    if (m_use_custom_time_scale)
        SetCustomTimeScale(1.0f);
    if (!NextTokenIs(stream, TK_RBRACE)) {
        Error("%s: syntax error", "CCustomGame::Init");
        return false;
    }
    return true;
}

int CCustomGame::ProgressSave()
{
    auto* player = dynamic_cast<CCustomPlayer*>(GetPlayer());
    if (!IsGameplayRunning() || m_request == REQUEST_PRESS_FIRE || !GetGameScene() || !player ||
        !player->m_player_control_enabled)
        return 0;
    if (!CClientGame::ProgressSave())
        return 0;
    ShowGameSavedMessage();
    return 1;
}

int CCustomGame::ProgressRestore()
{
    return m_request == REQUEST_PRESS_FIRE ? 0 : CClientGame::ProgressRestore();
}
