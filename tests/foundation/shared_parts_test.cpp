// Base parts other subsystems build on: sound emitters and their owners,
// references to scene and game objects, the reference-target iterator, the
// terrain layer set and the pending value.
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/object/base_object.h"
#include "foundation/object/ref_target_iterator.h"
#include "foundation/object/scene_object_refs.h"
#include "foundation/object/shared_bases.h"
#include "foundation/object/sound_emitter.h"
#include "foundation/object/terrain_mat_layer_base.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// A scene object as the foundation sees it: a name, its handle, a bound game object.
class CSceneThing : public CBaseObject {
public:
    explicit CSceneThing(const char* name) : m_name(name) {}
    // An empty name is reported as null, which is how the helpers see an unnamed object.
    const char* GetSceneObjectName() const override { return m_name.empty() ? nullptr : m_name.c_str(); }
    CBaseObject* GetBoundGameObject() const override { return m_game_object; }
    const CObjReferenceable* GetSceneObjectRef() const override { return &m_ref; }

    std::string m_name;
    CBaseObject* m_game_object = nullptr;
    // Ties the handle to this object's life. As the last member it is destroyed first, so handles
    // stop resolving before the name goes. The cast settles which base pointer the handle gives
    // back.
    CObjReferenceable m_ref{g_scene_object_family, 64, static_cast<CBaseObject*>(this)};
};

// The other end of the link: a game object has no scene name of its own and is named through the
// scene object it is bound to. It does not override GetSceneObjectRef, so an emitter given one
// ends up without an owner.
class CGameThing : public CBaseObject {
public:
    CBaseObject* GetBoundSceneObject() const override { return m_scene_object; }
    CBaseObject* m_scene_object = nullptr;
};

// A reading context over a map of names; counts its lookups.
class CFinder : public ISceneObjectFinder {
public:
    // An unknown name gives null but still counts as a lookup. The map key is a std::string, so a
    // null name must be stopped before it gets here.
    CBaseObject* FindSceneObject(const char* name) override
    {
        ++m_lookups;
        auto found = m_objects.find(name);
        return found == m_objects.end() ? nullptr : found->second;
    }
    std::map<std::string, CBaseObject*> m_objects;
    int m_lookups = 0;
};

TEST(SoundEmitter, OwnerResolvesOnlyWhileTheOwnerLives)
{
    CSoundEmitter unowned(nullptr);
    EXPECT_EQ(unowned.GetOwner(), nullptr);
    CGameThing not_a_scene_object;
    EXPECT_EQ(CSoundEmitter(&not_a_scene_object).GetOwner(), nullptr);

    auto owner = std::make_unique<CSceneThing>("lamp");
    CSoundEmitter emitter(owner.get());
    EXPECT_EQ(emitter.GetOwner(), owner.get());
    // The slot is noted while the owner lives. The newcomer then takes the same slot, so a handle
    // that compared slots alone would wrongly resolve to it.
    const int32_t slot = owner->m_ref.GetSlot();
    owner.reset();
    EXPECT_EQ(emitter.GetOwner(), nullptr);
    CSceneThing newcomer("newcomer");
    ASSERT_EQ(newcomer.m_ref.GetSlot(), slot) << "the freed slot is reused first";
    EXPECT_EQ(emitter.GetOwner(), nullptr) << "a new object in the owner's slot is not the owner";
}

TEST(SoundEmitter, StaticEmitterKeepsTheFamilyTable)
{
    ASSERT_TRUE(g_sound_emitter_family.HasTable());
    // Holds only if no other emitter is alive in the process, so tests must not leave emitters
    // behind.
    ASSERT_EQ(g_sound_emitter_family.GetLiveCount(), 1) << "only the static emitter";
    {
        auto emitter = std::make_unique<CSoundEmitter>(nullptr);
        EXPECT_EQ(emitter->GetRef().GetSlot(), 1) << "slot 0 belongs to the static emitter";
        EXPECT_EQ(CObjRef(emitter->GetRef()).Get(), emitter.get());
        Vec3 v;
        // Each call is expected to return 1, which makes the sum 4.
        EXPECT_EQ(emitter->SetPositionAndVelocity(&v, &v) + emitter->SetVolume(0.5f) + emitter->Play(1) +
                      emitter->StopAndRelease(),
                  4);
        emitter->SetPriority(2.0f);  // kept by no emitter
        EXPECT_EQ(emitter->GetDuration(), 0.0f);
        EXPECT_EQ(emitter->GetSoundId(), 0u);
    }
    // The local emitter is gone, so the count falls from 2 back to 1. The static emitter still
    // holds its slot, which keeps the table in place.
    EXPECT_TRUE(g_sound_emitter_family.HasTable());
    EXPECT_EQ(g_sound_emitter_family.GetLiveCount(), 1);
}

TEST(ObjectRefHelpers, NamesAndLookups)
{
    CSceneThing door("door");
    CSceneThing unnamed("");
    CGameThing game;
    // The link is set in both directions: GameObjectRefName goes from game object to scene object,
    // FindGameObjectRef the other way.
    door.m_game_object = &game;
    game.m_scene_object = &door;
    CFinder finder;
    finder.m_objects["door"] = &door;

    EXPECT_STREQ(SceneObjectRefName(&door), "door");
    EXPECT_EQ(SceneObjectRefName(&unnamed), nullptr);
    EXPECT_EQ(SceneObjectRefName(nullptr), nullptr);
    EXPECT_STREQ(GameObjectRefName(&game), "door");
    EXPECT_EQ(GameObjectRefName(nullptr), nullptr);

    EXPECT_EQ(FindSceneObjectRef("door", &finder), &door);
    EXPECT_EQ(FindGameObjectRef("door", &finder), &game);
    EXPECT_EQ(FindGameObjectRef("window", &finder), nullptr);
    // The three are door, door and window; a failed search counts too. The check stands before the
    // calls with null arguments, so those are not part of it.
    EXPECT_EQ(finder.m_lookups, 3) << "one lookup each";
    EXPECT_EQ(FindSceneObjectRef(nullptr, &finder), nullptr);
    EXPECT_EQ(FindSceneObjectRef("door", nullptr), nullptr);
}

// Writes the reference as a serialised member and reads it back into a fresh one.
bool RoundTrip(CSceneObjectRef& written, CSceneObjectRef& read, ISceneObjectFinder* finder)
{
    COStreamMem out;
    out.SetMode(0, &g_TextLexer);
    if (!WriteSerialRef(&written, &out, nullptr))
        return false;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    CSourceMem source;
    source.SetData(bytes, length);
    CIStream in;
    in.OpenSource("refs.txt", &source, &g_TextLexer, 0);
    // The finder goes in as the reading context, through which the stored name is turned into a
    // handle.
    return ReadSerialRef(&read, &in, finder);
}

TEST(ObjectRefHelpers, SceneObjectReferenceKeepsTheFoundHandle)
{
    auto crate = std::make_unique<CSceneThing>("crate");
    CFinder finder;
    finder.m_objects["crate"] = crate.get();

    CSceneObjectRef written, read;
    written.Set(crate.get());
    ASSERT_TRUE(RoundTrip(written, read, &finder));
    EXPECT_EQ(read.Get(), crate.get());

    // A name that nobody carries: success with a null handle.
    finder.m_objects.clear();
    // The crate is still alive, so its name is written as before; only the finder no longer knows
    // it. The name is kept even though it leads nowhere.
    CSceneObjectRef missing;
    ASSERT_TRUE(RoundTrip(written, missing, &finder));
    EXPECT_STREQ(missing.m_name.GetText(), "crate");
    EXPECT_EQ(missing.Get(), nullptr);
    // Slot 0 can belong to a live object, as the static sound emitter shows, so the serial is
    // checked as well.
    EXPECT_EQ(missing.GetHandle().GetSlot(), 0);
    EXPECT_EQ(missing.GetHandle().GetSerial(), 0u);

    // The target goes: the reference resolves to nothing and writes no name.
    crate.reset();
    // The reference holds a handle and not a bare pointer, so asking it after the target is
    // destroyed gives null.
    EXPECT_EQ(read.Get(), nullptr);
    EXPECT_EQ(read.GetTargetName(nullptr), nullptr);
}

class CListProvider : public IRefTargetListProvider {
public:
    // The address of m_storage serves as a non-null token for a list. It is only compared, never
    // used as a real list.
    CRefTargetList* AcquireRefTargetList() override { return reinterpret_cast<CRefTargetList*>(&m_storage); }
    void ReleaseRefTargetList(CRefTargetList** list) override
    {
        EXPECT_EQ(*list, reinterpret_cast<CRefTargetList*>(&m_storage));
        ++m_releases;
    }
    int m_storage = 0;
    int m_releases = 0;
};

TEST(RefTargetIterator, GivesItsListBackOnce)
{
    CListProvider provider;
    {
        // The iterator takes the list here and its destructor returns it at the end of the block,
        // which makes the first release.
        CRefTargetIterator iterator(&provider);
        EXPECT_NE(iterator.GetList(), nullptr);
    }
    EXPECT_EQ(provider.m_releases, 1);
    {
        CRefTargetIterator iterator(&provider);
        // Returns the list early and clears the pointer, so the destructor finds nothing to
        // return: the total is 2, not 3.
        iterator.GiveBack();
        EXPECT_EQ(iterator.GetList(), nullptr);
    }
    EXPECT_EQ(provider.m_releases, 2) << "a list given back is not given back again";
}

// The two answers differ, so a call forwarded to the wrong store method would be noticed.
class CLayerStore : public ITerrainLayerStore {
public:
    int32_t GetLayerCount() override { return 3; }
    int32_t QueryAfterCount() override { return 77; }
};

TEST(TerrainMatLayerBase, FreshParamsAreZeroAndTheStoreAnswersThrough)
{
    CLayerStore store;
    CTerrainMatLayerBase layers(&store);
    for (int i = 0; i < CTerrainMatLayerBase::kParamCount; ++i)
        EXPECT_EQ(layers.GetLayerParam(i), 0.0f) << i;
    layers.SetLayerParam(2, 0.75f);
    EXPECT_EQ(layers.GetLayerParam(2), 0.75f);
    EXPECT_EQ(layers.GetLayerCount(), 3);
    EXPECT_EQ(layers.ForwardStoreQuery(), 77);
    // Both word lists get one entry per layer, 3 from the store's count.
    EXPECT_EQ(layers.GetLayerWords(0).size(), 3u);
    EXPECT_EQ(layers.GetLayerWords(1).size(), 3u);
}

TEST(TerrainMatLayerBaseDeathTest, MissingStoreAsserts)
{
    // The constructor itself must end the process, so the declaration is the whole statement. The
    // pattern stops before any line number, so moving the assertion within its source does not
    // break the test.
    EXPECT_EXIT(CTerrainMatLayerBase layers(nullptr), testing::ExitedWithCode(255),
                "\"kernel/geometry/terrain/matlayer/mat_layer\" condition on line");
}

TEST(SharedBases, PendingValueCountsOnlyAboveTheThreshold)
{
    // The limit itself does not count: 0.001 is stored as 0, while 0.0011 is kept. The comparison
    // is signed, so -3 is dropped as well, however large it is.
    const struct {
        float set;
        float stored;
        int has;
    } cases[] = {{0.001f, 0.0f, 0}, {0.0011f, 0.0011f, 1}, {0.0f, 0.0f, 0}, {-3.0f, 0.0f, 0}, {5.0f, 5.0f, 1}};
    for (const auto& c : cases) {
        CPendingValue value;
        value.SetPendingValue(c.set);
        EXPECT_EQ(value.GetPendingValue(), c.stored) << c.set;
        EXPECT_EQ(value.HasPendingValue(), c.has) << c.set;
    }
}

TEST(SharedBases, ProviderDefaultsAndSurfaceDescription)
{
    CProviderBase provider;
    EXPECT_STREQ(provider.GetProviderName(), "");
    EXPECT_STREQ(provider.GetClassId(), "CLASSID_UNKNOWN");
    EXPECT_EQ(provider.Query(1), 0);
    CTextureSurfaceDesc surface;
    EXPECT_EQ(surface.SetDesc(256, 128, 0, 8), 1);
    // Checks both sizes at once: 256 * 1000 + 128 = 256128, while swapped sizes would give 128256.
    EXPECT_EQ(surface.GetWidth() * 1000 + surface.GetHeight(), 256128u);
    EXPECT_EQ(surface.GetBytesPerPixel(), 0u);
    EXPECT_EQ(surface.GetFlags(), 8u);
}

} // namespace
