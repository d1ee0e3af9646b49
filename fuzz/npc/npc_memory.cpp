// Reads arbitrary bytes as a saved sensation memory (bit 0 of the first byte
// picks text or binarized form) into the memory of a game object on a small
// test scene whose objects the saved records may name, writes it back, then
// runs what a loaded game runs on it: a vision scan, a hearing update and an
// event pass (every object seen with coefficient 5, every event taken). No
// crash and no allocation sized by a stored count; the write of whatever was
// read (all of it, or the entries before a failure) always succeeds, after a
// successful read it reads back to the same bytes, and after the scan no
// visual candidate stands above 10 and every visual candidate and remembered
// object still exists, otherwise the target aborts.
#include "../core/quiet_kernel.h"
#include "../core/written_bytes.h"
#include "npc/test_custom_part.h"
#include "support/game/minimal_game.h"
#include "support/scene/test_scene.h"

#include "core/server/engine_core.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "gameobjects/object/game_object.h"
#include "npc/sensation/custom_memory.h"
#include "scene/object/helper_object.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// A part that sees everything with coefficient 5 and takes every event.
class CSeeingPart final : public npc_test::CTestCustomPart {
public:
    bool MakeComplexVisibilityTest(CGameObject*, CBaseObject*, float* coefficient) override
    {
        *coefficient = 5.0f;
        return true;
    }
    bool TryGenerateEvent_Visual(float, CBaseObject*) override { return true; }
    bool TryGenerateEvent_VisualLost(float, CBaseObject*) override { return true; }
    bool TryGenerateEvent_Audio(float, CBaseObject*, int32_t) override { return true; }
};

class CSeeingOwner final : public CGameObject {
public:
    using CGameObject::CGameObject;
    CCustomObjectIface* GetCustomObject() override { return &m_part; }
    CSeeingPart m_part;
};

// The owner and the objects a saved record may name ("b" hashes below 2^31, "zzzzzzzz" above).
struct t_memory_world : public ISceneObjectFinder {
    t_memory_world() : game(&core), scene(&core)
    {
        core.PushGame(&game);
        for (const char* name : {"eyes", "b", "zzzzzzzz"}) {
            objects.emplace_back(NewSceneObject<CHelperObject>(&scene));
            objects.back()->SetName(name);
            scene.Store(objects.back().get());
        }
        owner = std::make_unique<CSeeingOwner>(&game, objects.front().get());
    }
    CBaseObject* FindSceneObject(const char* name) override { return scene.ObjectForName(name); }

    CEngineCore core;
    CMinimalGame game;
    scene_support::CTestScene scene;
    std::vector<std::unique_ptr<CHelperObject>> objects;
    std::unique_ptr<CSeeingOwner> owner;
};

t_memory_world& MemoryWorld()
{
    static t_memory_world world;
    return world;
}

bool ReadMemory(CCustomMemory& memory, const void* bytes, size_t size, int binary)
{
    CSourceMem source;
    source.SetData(bytes, size);
    CIStream stream;
    stream.OpenSource("memory", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
    return memory.ReadObject(&stream, static_cast<ISceneObjectFinder*>(&MemoryWorld()));
}

// A loaded game's first update of the memory → false when a record outlives the scan that should
// have removed it or a candidate stands above the recognition level.
bool ScanKeepsOnlyLivingRecords(CCustomMemory& memory)
{
    const float now = 100.0f;
    memory.UpdateMemoryByEyes(now);
    memory.UpdateMemoryByEars(now);
    memory.GenerateTacticalEvents(now, true, true);
    for (auto& [key, record] : memory.Permanent())
        if (!record.s_obj.Get())
            return false;
    for (auto& [key, record] : memory.ShortTerm())
        if (record.type == int32_t(CCustomMemory::SENSATION_VISUAL) &&
            (!record.s_obj.Get() || record.perception_coefficient > CCustomMemory::kRecognised))
            return false;
    return true;
}

std::string WrittenMemory(CCustomMemory& memory, int binary)
{
    return WrittenBytes(binary, [&](COStream& out) { return memory.WriteObject(&out, nullptr) != 0; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    t_memory_world& world = MemoryWorld();
    CCustomMemory memory(world.owner.get());
    const bool read = ReadMemory(memory, data + 1, size - 1, binary);
    const std::string written = WrittenMemory(memory, binary);
    if (read) {
        CCustomMemory copy(world.owner.get());
        if (!ReadMemory(copy, written.data(), written.size(), binary) || WrittenMemory(copy, binary) != written)
            std::abort();
    }
    if (!ScanKeepsOnlyLivingRecords(memory))
        std::abort();
    return 0;
}
