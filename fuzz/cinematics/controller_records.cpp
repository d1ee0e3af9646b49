// Reads arbitrary bytes as the record of one of the sound, bone, attachment
// and look controllers: the first byte chooses the form (bit 0: even text,
// odd binarized) and the class (the rest, modulo the table). The round trip
// of record_round_trip.h in the tests' world with the shipped entity
// definitions, a biped model "hero" to target, a silent recording sound
// system, a model cache with one weapon and recording subtitle and muzzle
// hooks; then the controller plays over a short time range, jumps back,
// stops and is checked.
#include "../core/quiet_kernel.h"
#include "record_round_trip.h"
#include "support/cinematics/character_fakes.h"
#include "support/cinematics/cine_world.h"
#include "support/cinematics/recording_sound.h"
#include "support/cinematics/test_controller.h"
#include "support/game/minimal_game.h"

#include "anim/anim_engine.h"
#include "cinematics/bones/ctrl_attachments.h"
#include "cinematics/bones/ctrl_bone.h"
#include "cinematics/controllers/ctrl_scene_params.h"
#include "cinematics/sound/ctrl_character_snd.h"
#include "cinematics/sound/ctrl_play_snd.h"
#include "foundation/platform_services.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

// Each node reads as a quoted name, an index, three rows of four numbers, and the count of nested
// nodes that follow. "Bip01 Head" is index 1 with rows 1 0 0 0, 0 1 0 1.5 and 0 0 1 0, so its
// offset is 1.5 in y, and its last 0 means no children. The root's closing 3 must match the three
// nodes nested in it.
const char* const kHeroRoot = "{ \"Bip01\" 0 1 0 0 0 0 1 0 0 0 0 1 0 3 "
                              "{ \"Bip01 Head\" 1 1 0 0 0 0 1 0 1.5 0 0 1 0 0 } "
                              "{ \"Bip01 R Hand\" 2 1 0 0 0.4 0 1 0 1 0 0 1 0 0 } "
                              "{ \"Bip01 L Hand\" 3 1 0 0 -0.4 0 1 0 1 0 0 1 0 0 } }";

// One weapon, "gun.mdl" (a bone "muzzle"); nothing else loads.
class CFuzzModelCache : public CBaseObject, public CModelCacheIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CModelCacheIface>(this, crc, code); }
    // Builds a new object on each call for the one known name and gives up ownership through
    // release(); the cache keeps no pointer to what it returned.
    CAnimObject* Get(const char* name, CEngineCore* core) override
    {
        if (std::string(name) != "gun.mdl")
            return nullptr;
        return cine_support::MakeBoneObject(core, "fuzz_gun", "{ \"gun\" 0 1 0 0 0 0 1 0 0 0 0 1 0 1 "
                                                              "{ \"muzzle\" 1 1 0 0 0.5 0 1 0 0 0 0 1 0 0 } }")
            .release();
    }
    int Release(const char*) override { return 1; }
    // Must accept the same name as Get, or a controller could be told that a model exists and then
    // receive null.
    int Exists(const char* name) override { return std::string(name) == "gun.mdl"; }
};

void IgnoreSubtitle(CBaseObject*, const char*) {}
void IgnoreMuzzle(CBaseObject*, const Vec3&, const Vec3&, CBaseObject*) {}

// The world and what lives with it for the whole run.
struct t_fuzz_world {
    std::unique_ptr<cine_support::CCineWorld> world;
    std::unique_ptr<CAnimEngine> engine;
    std::unique_ptr<cine_support::CRecordingSoundSystem> sound;
    std::unique_ptr<CMinimalGame> game;
    std::unique_ptr<cine_support::CBoneModel> hero;
    // Held by value while the core is given its address, so the struct has to stay where it was
    // allocated.
    CFuzzModelCache models;
    cine_support::CFlagGame running;
};

// Builds the world in dependency order and returns null when the definitions or the hero model
// fail, which the entry point turns into an abort.
t_fuzz_world* MakeControllerWorld()
{
    auto* fuzz = new t_fuzz_world;
    fuzz->world = std::make_unique<cine_support::CCineWorld>(cine_support::kTestControllerDefs);
    std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/data/DATA/ENTITIES/system.edef", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that cannot be opened leaves the text empty, so a wrong source directory fails here
    // instead of running without entity definitions.
    if (!fuzz->world->Ok() || text.empty() || !fuzz->world->Define(text))
        return nullptr;
    cine_support::CCineCore& core = fuzz->world->Core();
    fuzz->engine = std::make_unique<CAnimEngine>(core.GetFileSystem());
    // The core receives raw pointers here and below; the struct keeps the objects behind them
    // alive for later runs.
    core.m_given_anim = fuzz->engine.get();
    core.m_given_models = &fuzz->models;
    fuzz->sound = std::make_unique<cine_support::CRecordingSoundSystem>(&core);
    fuzz->sound->m_kinds = {{"hello", 0}, {"boom.wav", 1}, {"shader", 2}};
    core.UseSoundSystem(fuzz->sound.get());
    fuzz->game = std::make_unique<CMinimalGame>(&core);
    fuzz->world->Scene().BeginSimulation(fuzz->game.get());
    fuzz->running.m_running = 1;
    core.PushGame(&fuzz->running);
    fuzz->hero.reset(NewSceneObject<cine_support::CBoneModel>(&fuzz->world->Scene()));
    if (!fuzz->hero || !fuzz->hero->Build("fuzz_biped", kHeroRoot))
        return nullptr;
    fuzz->hero->SetName("hero");
    fuzz->world->Scene().AddObject(fuzz->hero.get());
    t_scene_anim_hooks hooks;
    hooks.add_subtitle = IgnoreSubtitle;
    hooks.weapon_muzzle_effect = IgnoreMuzzle;
    SetSceneAnimHooks(hooks);
    return fuzz;
}

void PlayController(CAnimatableBase& controller)
{
    controller.PostSceneLoad();
    controller.OnActivate();
    controller.OnPlay();
    // The times run forward to 2.5, step back to 0.25, then leap to 3.0, so state kept from a
    // later time meets an earlier one.
    for (const float time : {0.0f, 0.5f, 1.0f, 2.5f, 0.25f, 3.0f}) {
        controller.PreUpdate(time);
        controller.UpdateAtTime(time);
        controller.PostUpdate(time);
    }
    controller.OnStop();
    controller.OnDeactivate();
    controller.ValidateSubdivMapping(0);
}

template <typename TController>
void FuzzController(CScene* scene, const std::string& bytes, int binary)
{
    auto make = [scene] { return std::make_unique<TController>(scene); };
    // A null result means the record did not read, and nothing is played. The controller is
    // destroyed at the end of this statement, before the entry point resets the shared sound
    // system.
    if (std::unique_ptr<TController> controller = ReadRecordRoundTrip(make, bytes, binary))
        PlayController(*controller);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    // Built once, on the first call, and after the kernel has started; later inputs reuse the same
    // scene, hero and sound system.
    static t_fuzz_world* fuzz = MakeControllerWorld();
    if (!fuzz)
        std::abort();
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    CScene* scene = &fuzz->world->Scene();
    // Bit 0 is already spent on the form, so it is shifted out first. A first byte of 11 gives
    // binarized and 11 >> 1 = 5, the scene parameters; 14 gives text and 7 % 7 = 0, the first
    // case.
    switch ((data[0] >> 1) % 7) {
    case 0: FuzzController<CAnimCtrlPlaySnd>(scene, bytes, binary); break;
    case 1: FuzzController<CAnimCtrlPlayVoice>(scene, bytes, binary); break;
    case 2: FuzzController<CAnimCtrlCharacterSnd>(scene, bytes, binary); break;
    case 3: FuzzController<CAnimatableBone>(scene, bytes, binary); break;
    case 4: FuzzController<CAnimatableAttachementsHuman>(scene, bytes, binary); break;
    case 5: FuzzController<CAnimatableSceneParams>(scene, bytes, binary); break;
    // Reached only by remainder 6; a new class needs both its own case and a larger modulus.
    default: FuzzController<CAnimatablePostprocessFX>(scene, bytes, binary); break;
    }
    // The sound system and the platform services outlive this input, so what they gathered is
    // dropped before the next one.
    fuzz->sound->Reset();
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
