// CGameBase: game-state files (the current scene in its scene-file form, the
// game's own serialised state, the scene's simulation state, in one
// compressed binarized token stream) and the progress keeper's two calls.
#include "game/base/game_base.h"

#include "core/server/engine_core.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/kernel/assert.h"
#include "foundation/os/host_path.h"

#include <cstdio>

int CGameBase::ProgressSave()
{
    CGameProgressKeeper* keeper = GetProgressKeeper();
    return keeper ? keeper->Save(-1, 1, 0) : 0;
}

int CGameBase::ProgressRestore()
{
    CGameProgressKeeper* keeper = GetProgressKeeper();
    return keeper ? keeper->Restore(0) : 0;
}

int CGameBase::WriteGameState(COStream* stream)
{
    CGameSceneIface* scene = GetCurrentScene();
    if (!scene)
        return 0;
    const int scene_ok = scene->Write(stream, 0, 1, 0);
    // The game's own block is read back with the shared lexer pair: its braces are written with it.
    stream->PushLexer(&g_TextLexer);
    const bool game_ok = WriteObject(stream, nullptr);
    stream->PopLexer();
    const int state_ok = scene->WriteSimulationState(stream);
    return scene_ok && game_ok && state_ok ? 1 : 0;
}

int CGameBase::ReadGameState(CIStream* stream)
{
    CGameSceneIface* scene = GetCurrentScene();
    if (!scene)
        return 0;
    // A scene that does not read is no level to simulate, and the rest of a damaged stream would
    // only overwrite the game's state with what follows the damage: nothing more is read.
    if (!scene->Read(stream, 1, 0))
        return 0;
    BeginSimulation(0, 1);
    stream->PushLexer(stream->IsBinary() ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer);
    const bool game_ok = ReadObject(stream, nullptr);
    stream->PopLexer();
    const int state_ok = game_ok && scene->InitSimulationState(stream);
    // A state read only in part does not run.
    if (!state_ok)
        EndSimulation();
    return state_ok ? 1 : 0;
}

int CGameBase::SaveGameState(const char* file_name)
{
    if (!m_core || !file_name || !GetCurrentScene())
        return 0;
    // Written beside the file and renamed into place once complete, the close included (a full
    // disk shows only there): a failed save keeps the old file.
    const std::string temporary = std::string(file_name) + ".tmp";
    std::unique_ptr<COStream> stream = m_core->CreateOStream(temporary.c_str(), 1);
    if (!stream) {
        Error("Game state \"%s\" not written: \"%s\" cannot be created", file_name, temporary.c_str());
        return 0;
    }
    FlushGameEvents();
    const int written = WriteGameState(stream.get());
    const int closed = stream->Close();
    stream.reset();
    const std::string temporary_host = HostPath(temporary.c_str());
    const char* failure = !written ? "the state does not write"
                          : !closed ? "the file does not close with every byte written"
                          : std::rename(temporary_host.c_str(), HostPath(file_name).c_str()) != 0
                              ? "the file cannot take the old one's place"
                              : nullptr;
    if (failure) {
        std::remove(temporary_host.c_str());
        Error("Game state \"%s\" not written: %s; the previous one stays", file_name, failure);
        return 0;
    }
    return 1;
}

int CGameBase::LoadGameState(const char* file_name)
{
    if (!m_core)
        return 0;
    EndSimulation();
    if (!GetCurrentScene()) {
        m_created_scene.reset(MakeScene());
        CV_ASSERT(QueryCoreIface<CGameSceneIface>(m_created_scene.get()));
        m_core->SetScene(m_created_scene.get());
    }
    std::unique_ptr<CIStream> stream = file_name ? m_core->CreateIStream(file_name, 1, 1) : nullptr;
    return stream ? ReadGameState(stream.get()) : 0;
}
