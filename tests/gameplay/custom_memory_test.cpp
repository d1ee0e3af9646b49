// The sensation memory: keys, the vision scan with its promotion and
// forgetting, the opponent shortcut, tactical events, hearing, fly-bys and
// the saved form of both maps.
#include "ai_scene_fixture.h"
#include "../gameobjects/sound_id_recorder.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/object/scene_object_refs.h"
#include "foundation/strings/crc32.h"
#include "foundation/util/int_hash.h"
#include "foundation/values/value_pair.h"
#include "gameobjects/object_events.h"
#include "npc/sensation/custom_memory.h"
#include "sound/system/sound_shader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gameplay_test {
namespace {

using Memory = CCustomMemory;

// A part whose visibility answers and event acceptance the test sets, and which records the events.
class CScriptedPart : public CCustomObject {
public:
    using CCustomObject::CCustomObject;
    // An object listed in visible passes, even with a coefficient of 0. For an unlisted one the
    // answer is false and *coefficient is left as the caller had it, so a caller may read it only
    // after true.
    bool MakeComplexVisibilityTest(CGameObject*, CBaseObject* object, float* coefficient) override
    {
        ++tests;
        auto found = visible.find(object);
        if (found == visible.end())
            return false;
        *coefficient = found->second;
        return true;
    }
    bool TryGenerateEvent_Visual(float, CBaseObject* object) override { return Note("seen", object); }
    bool TryGenerateEvent_VisualLost(float, CBaseObject* object) override { return Note("lost", object); }
    bool TryGenerateEvent_Audio(float, CBaseObject* object, int32_t type) override
    {
        return Note("heard" + std::to_string(type), object);
    }
    // The event is recorded before the answer is given, so refused offers appear in events too.
    // That lets a test count how often a refused event comes back.
    bool Note(const std::string& what, CBaseObject* object)
    {
        events.push_back(what + " " + object->GetSceneObjectName());
        return accept;
    }
    // The key is the scene object, not the game object, so tests fill this with GetSceneObject()
    // results. The value is the coefficient the visibility test hands out.
    std::map<CBaseObject*, float> visible;
    std::vector<std::string> events;
    bool accept = true;
    int tests = 0;
};

// A game object that owns a scripted part.
class CSensingOwner : public CGameObject, private CCustomObjectHooks {
public:
    // The part gets this object both as its owner and as its hooks, and as a member it shares the
    // owner's lifetime.
    CSensingOwner(CGameBase* game, CSceneObject* scene_object) : CGameObject(game, scene_object), m_part(this, this) {}
    CCustomObjectIface* GetCustomObject() override { return &m_part; }
    CScriptedPart m_part;
};

// An AI scene whose potential targets the test lists.
class CListedTargets : public CCustomAISceneIface {
public:
    bool GetRelationship(CGameObject*, CGameObject*, t_ai_relationship*) override { return false; }
    CGameObject* GetPlayer() override { return nullptr; }
    void GetPotentialTargets(float, CGameObject** out, int32_t capacity, int32_t* count) override
    {
        *count = 0;
        // Targets beyond the capacity are dropped without a sign, and *count ends as the number
        // really written. With capacity 2 and three targets, out receives the first two and *count
        // is 2.
        for (CGameObject* target : targets)
            if (*count < capacity)
                out[(*count)++] = target;
    }
    // Raw pointers in the order the tests add them. An object destroyed in mid-test has to leave
    // this list before the next scan asks for targets.
    std::vector<CGameObject*> targets;
};

// The test scene's objects by name, as a saved game's reader finds them.
class CNamedObjects : public ISceneObjectFinder {
public:
    explicit CNamedObjects(scene_support::CTestScene* scene) : m_scene(scene) {}
    CBaseObject* FindSceneObject(const char* name) override { return m_scene->ObjectForName(name); }

private:
    scene_support::CTestScene* m_scene;
};

// Gives each test an owner with scripted eyes and a memory built directly on that owner, so a test
// can call the update steps by hand at chosen times. This memory is separate from the one a part
// creates for itself in Init, which the fly-by and shader file tests use.
class CustomMemoryTest : public AISceneTest {
protected:
    void SetUp() override
    {
        // The base goes first because it provides the rules and the scene that the next lines use.
        // The owner must in turn exist before the memory that is built on it.
        AISceneTest::SetUp();
        m_rules->m_scene_override = &m_targets;
        m_owner = MakeObject<CSensingOwner>("eyes", "");
        m_memory = std::make_unique<Memory>(m_owner);
    }
    void TearDown() override
    {
        // The memory was built on m_owner, so it goes before the base takes the scene and its
        // objects down.
        m_memory.reset();
        AISceneTest::TearDown();
    }
    // Creates the object and also lists it as a potential target, so the next vision scan may
    // discover it. It stays unseen until the test adds its scene object to Part().visible.
    CGameObject* Target(const std::string& name, const Vec3& at = Vec3())
    {
        CGameObject* target = MakeObject<CGameObject>(name, "", at);
        m_targets.targets.push_back(target);
        return target;
    }
    // The cast holds because SetUp creates m_owner as a CSensingOwner; a test that replaced
    // m_owner with another type would break it.
    CScriptedPart& Part() { return static_cast<CSensingOwner*>(m_owner)->m_part; }
    std::string SaveMemory(Memory& memory)
    {
        return scene_test::WrittenBytes(0, [&](COStream& out) { return memory.WriteObject(&out, nullptr) ? 1 : 0; });
    }
    // Parses the text through the lexer and resolves the saved object names against the current
    // scene. The objects must therefore still exist under the names they had when the memory was
    // saved. Returns false when the read fails, and the memory may then hold part of the entries.
    bool LoadMemory(Memory& memory, const std::string& text)
    {
        CSourceMem source;
        source.SetData(text.data(), text.size());
        CIStream stream;
        stream.OpenSource("memory.sav", &source, &g_TextLexer, 0);
        CNamedObjects finder(m_scene.get());
        return memory.ReadObject(&stream, static_cast<ISceneObjectFinder*>(&finder));
    }

    CListedTargets m_targets;
    CGameObject* m_owner = nullptr;
    std::unique_ptr<Memory> m_memory;
};

TEST_F(CustomMemoryTest, KeysHashTheNameAsSignedBytesAndTheShortTermKeyMixesTheType)
{
    EXPECT_EQ(Memory::GeneratePMKey(nullptr), 0u);
    CGameObject* high = Target("\xC3");
    // The hash starts at 5381 and does hash * 33 + character. One byte gives 177573 - 61 = 177512;
    // read as unsigned, 0xC3 would add 195 and give 177768, a different key.
    EXPECT_EQ(Memory::GeneratePMKey(high->GetSceneObject()), 5381u * 33u - 61u);  // 0xC3 counts as -61
    CGameObject* plain = Target("ab");
    // With 'a' = 97 and 'b' = 98 this is (177573 + 97) * 33 + 98 = 5863208.
    const uint32_t key = (5381u * 33u + 'a') * 33u + 'b';
    EXPECT_EQ(Memory::GeneratePMKey(plain->GetSceneObject()), key);
    // Mixing in the type gives one object a separate short-term entry for each kind of sensation,
    // while its permanent key depends on the name alone.
    EXPECT_EQ(Memory::GenerateSTMKey(plain->GetSceneObject(), Memory::SENSATION_VISUAL),
              key ^ WangHash32(Memory::SENSATION_VISUAL));
}

TEST_F(CustomMemoryTest, TheFirstScanCountsATenthOfASecondAndTheThresholdsAreInclusive)
{
    CBaseObject* fading = Target("fading")->GetSceneObject();
    CBaseObject* ten = Target("ten")->GetSceneObject();
    CBaseObject* zero = Target("zero")->GetSceneObject();
    m_memory->InsertRecordToSTM(0.0f, fading, Memory::SENSATION_VISUAL, 0.5f);
    m_memory->InsertRecordToSTM(0.0f, ten, Memory::SENSATION_VISUAL, 10.0f);
    m_memory->InsertRecordToSTM(0.0f, zero, Memory::SENSATION_VISUAL, 0.0f);
    // A coefficient of 0 counts as visible but adds nothing, so ten and zero reach the checks
    // exactly on their thresholds. The object fading is not listed and so loses strength.
    Part().visible = {{ten, 0.0f}, {zero, 0.0f}};

    m_memory->UpdateMemoryByEyes(5.0f);
    ASSERT_NE(m_memory->FindSTMRecord(fading, Memory::SENSATION_VISUAL), nullptr);
    // The loss is 0.01, which is 0.1 per second over a first step of 0.1 s. Had the step been the
    // 5 s since the record was inserted, 0.5 would have been used up and the record dropped.
    EXPECT_FLOAT_EQ(m_memory->FindSTMRecord(fading, Memory::SENSATION_VISUAL)->perception_coefficient, 0.49f);
    // Exactly 10 is enough for promotion to permanent memory, stamped with the time of the scan.
    // Exactly 0 is enough to be forgotten, as the checks on zero show.
    ASSERT_NE(m_memory->FindPMRecord(ten), nullptr);
    EXPECT_FLOAT_EQ(m_memory->FindPMRecord(ten)->last_seen_time, 5.0f);
    EXPECT_EQ(m_memory->FindSTMRecord(zero, Memory::SENSATION_VISUAL), nullptr);
    EXPECT_EQ(m_memory->FindPMRecord(zero), nullptr);
    // The next scan falls 0.6 to 0.9 s after this one. The delay is not fixed, so the test checks
    // a range and not a single value.
    EXPECT_GE(m_memory->GetNextScanTime(), 5.6f);
    EXPECT_LE(m_memory->GetNextScanTime(), 5.9f);
}

TEST_F(CustomMemoryTest, DiscoveryInsertsVisibleTargetsOnceAndNeverTheOwner)
{
    CBaseObject* seen = Target("seen")->GetSceneObject();
    Target("hidden");
    // The owner is both listed as a target and scripted as visible, so only the memory's own check
    // can keep it out. The size of 1 below also shows that the hidden target was not inserted.
    m_targets.targets.push_back(m_owner);
    Part().visible = {{seen, 4.0f}, {m_owner->GetSceneObject(), 4.0f}};
    m_memory->UpdateMemoryByEyes(1.0f);
    EXPECT_EQ(m_memory->ShortTerm().size(), 1u);
    ASSERT_NE(m_memory->FindSTMRecord(seen, Memory::SENSATION_VISUAL), nullptr);
    // Two more seconds of coefficient 4 pass 10: recognised and held at 10.
    m_memory->UpdateMemoryByEyes(3.0f);
    // Two seconds at 4 add 8 to what the first sight stored, and the sum is cut to 10.
    EXPECT_FLOAT_EQ(m_memory->FindSTMRecord(seen, Memory::SENSATION_VISUAL)->perception_coefficient, 10.0f);
    // Promotion alone makes the object count as visible; no call to GenerateTacticalEvents is
    // needed first.
    EXPECT_TRUE(m_memory->IsObjectVisible(3.0f, seen));
    Vec3 where;
    float when = 0.0f;
    EXPECT_TRUE(m_memory->GetLastSeenInfo(seen, &where, &when));
    EXPECT_FLOAT_EQ(when, 3.0f);
}

// The limits are tested on their edges. The times 1.0, 2.0 and 2.5 are exact in binary floating
// point, so the differences of 1.0 s and 1.5 s carry no rounding error and the checks really hit
// equality.
TEST_F(CustomMemoryTest, EventsFollowTheTimeLimitsAndARefusedEventIsOfferedAgain)
{
    CBaseObject* object = Target("x")->GetSceneObject();
    m_memory->UpdatePMRecord(1.0f, object, Memory::SENSATION_VISUAL, 0);
    m_memory->UpdatePMRecord(1.0f, object, Memory::SENSATION_AUDIO, Memory::HEAR_SHOT);
    Part().accept = false;
    m_memory->GenerateTacticalEvents(1.5f, true, true);
    m_memory->GenerateTacticalEvents(1.6f, true, true);
    // Both events appear twice because a refusal leaves them pending, so the call at 1.6 offers
    // them again.
    EXPECT_EQ(Part().events, (std::vector<std::string>{"seen x", "heard1 x", "seen x", "heard1 x"}));
    Part().accept = true;
    Part().events.clear();
    m_memory->GenerateTacticalEvents(1.7f, true, true);
    m_memory->GenerateTacticalEvents(2.0f, true, true);  // heard exactly 1.0 s ago: no fade yet
    EXPECT_EQ(m_memory->FindPMRecord(object)->last_hear_event, 1);
    m_memory->GenerateTacticalEvents(2.5f, true, true);  // seen exactly 1.5 s ago: still visible
    EXPECT_TRUE(m_memory->IsObjectVisible(2.5f, object));
    // The sound is now 1.5 s old, past its limit of 1.0 s, so its state moves from 1 to 2. No
    // event goes with that change, as the full list below shows.
    EXPECT_EQ(m_memory->FindPMRecord(object)->last_hear_event, 2);
    m_memory->GenerateTacticalEvents(2.51f, true, true);
    EXPECT_FALSE(m_memory->IsObjectVisible(2.51f, object));
    // Once accepted at 1.7, the seen and heard events are not repeated at 2.0 or 2.5. Losing sight
    // does raise an event, at 1.51 s.
    EXPECT_EQ(Part().events, (std::vector<std::string>{"seen x", "heard1 x", "lost x"}));
    EXPECT_EQ(m_memory->FindPMRecord(object)->last_seen_event, 2);
}

TEST_F(CustomMemoryTest, EventWalksGoInAscendingUnsignedKeyOrder)
{
    // "b" hashes below 2^31, a long name above it: the signed order would put the long one first.
    CBaseObject* low = Target("b")->GetSceneObject();
    CBaseObject* high = Target("zzzzzzzz")->GetSceneObject();
    // These two checks guard the premise of the test: if the hash or the names changed so that
    // both keys fell on one side of 2^31, signed and unsigned order would agree and the test would
    // prove nothing.
    ASSERT_LT(Memory::GeneratePMKey(low), 0x80000000u);
    ASSERT_GE(Memory::GeneratePMKey(high), 0x80000000u);
    // The higher key goes in first, so a walk in insertion order would fail as well.
    m_memory->UpdatePMRecord(1.0f, high, Memory::SENSATION_VISUAL, 0);
    m_memory->UpdatePMRecord(1.0f, low, Memory::SENSATION_VISUAL, 0);
    m_memory->GenerateTacticalEvents(1.0f, true, false);
    EXPECT_EQ(Part().events, (std::vector<std::string>{"seen b", "seen zzzzzzzz"}));
}

TEST_F(CustomMemoryTest, HearingNeedsATracedLoudImmediateSoundFromALivingEmitter)
{
    CGameObject* emitter = Target("gun");
    CGameObject* gone = Target("gone");
    // Builds a sound definition with just the fields that hearing looks at. A null immediate
    // leaves the annotations pointer empty, which is a different case from an annotation of "0".
    auto shader = [](uint32_t flags, const char* kind, const char* immediate) {
        auto made = std::make_unique<CSoundSystem::t_sound_shader>();
        made->flags = flags;
        made->ai_kind = Crc32(kind);
        if (immediate) {
            made->annotations = std::make_unique<CCIDValuePair>();
            made->annotations->Set("ai_immediate_reaction", immediate, nullptr);
        }
        return made;
    };
    // Each unheard case spoils one condition: level just under 2.0, no trace flag, destroyed
    // emitter, no annotation, annotation "0". The level limit is inclusive. The annotation "3"
    // shows that a value other than 1 also counts, and "snd_steps" that a kind which is neither
    // shot nor explosion is still heard, as type 0.
    struct t_case {
        uint32_t flags;
        const char* kind;
        const char* immediate;
        float level;
        bool gone;
        int32_t type;  // -1: not heard
    } cases[] = {
        {SND_TRACE_BY_AI, "snd_shot", "1", 2.0f, false, 1},   {SND_TRACE_BY_AI, "snd_shot", "1", 1.99f, false, -1},
        {0, "snd_shot", "1", 5.0f, false, -1},                {SND_TRACE_BY_AI, "snd_shot", "1", 5.0f, true, -1},
        {SND_TRACE_BY_AI, "snd_shot", nullptr, 5.0f, false, -1}, {SND_TRACE_BY_AI, "snd_shot", "0", 5.0f, false, -1},
        {SND_TRACE_BY_AI, "snd_explosion", "3", 5.0f, false, 2}, {SND_TRACE_BY_AI, "snd_steps", "1", 5.0f, false, 0},
    };
    auto* part = &Part();
    for (const t_case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.level));
        // A new memory for each case keeps a record from an earlier case from passing for this
        // one.
        Memory memory(m_owner);
        auto made = shader(c.flags, c.kind, c.immediate);
        part->AddAudioEvent(made.get(), c.level, (c.gone ? gone : emitter)->GetSceneObject());
        if (c.gone)
            part->AddAudioEvent(nullptr, 5.0f, emitter->GetSceneObject());  // no definition: skipped
        if (c.gone) {
            // The scene object is fetched before DropObject, while gone may still be used. The
            // destruction comes after the event was queued and before the ears read it. Since gone
            // does not come back, just one case in the table may set this flag.
            auto* placed = static_cast<CSceneObject*>(gone->GetSceneObject());
            DropObject(gone);
            scene_test::SceneObjectTest::Destroy(placed);
        }
        memory.UpdateMemoryByEars(4.0f);
        // The event list belongs to the part, which outlives the case, while the shader dies at
        // the end of this pass. Clearing keeps both the event and its shader pointer out of the
        // next case.
        part->ClearAudioEvents();
        const Memory::t_permanent_memory_record* record = memory.FindPMRecord(emitter->GetSceneObject());
        if (c.type < 0) {
            // Checking the whole map is stricter than looking up the emitter: in the
            // destroyed-emitter case it also covers the event without a definition, whose emitter
            // is alive and loud enough.
            EXPECT_TRUE(memory.Permanent().empty());
            continue;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->last_hear_type, c.type);
        EXPECT_FLOAT_EQ(record->last_hear_time, 4.0f);
        // Hearing creates a permanent record but does not count as having seen the object. The
        // output pointers may be null here.
        EXPECT_FALSE(memory.GetLastSeenInfo(emitter->GetSceneObject(), nullptr, nullptr));
    }
}

TEST_F(CustomMemoryTest, AFlyByIsHeardAsTypeThreeThroughThePart)
{
    ASSERT_EQ(Part().Init(), 1);
    EXPECT_EQ(Part().GetMemory(), nullptr);  // "attach_sensation_modul" 0: no memory
    // Init creates the memory when this variable is 1, so it has to be in the object's variables
    // before Init is called.
    auto* ears = MakeObject<CSensingOwner>("ears", "variables G { int attach_sensation_modul = 1; }\n");
    CScriptedPart& part = ears->m_part;
    ASSERT_EQ(part.Init(), 1);
    ASSERT_NE(part.GetMemory(), nullptr);
    CGameObject* shooter = Target("shooter");
    // A fly-by goes straight into the memory: no sound event is queued and no Update is needed
    // before the record can be found. The call takes the game object, but the record is filed
    // under its scene object.
    part.OnBulletFlyByHeard(2.0f, shooter);
    const Memory::t_permanent_memory_record* record = part.GetMemory()->FindPMRecord(shooter->GetSceneObject());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->last_hear_type, Memory::HEAR_BULLET_FLY_BY);
    part.Release();
    EXPECT_EQ(part.GetMemory(), nullptr);
}

TEST_F(CustomMemoryTest, AShotOfAShaderFileReadByTheSilentSoundSystemIsHeardAsAShot)
{
    gameobjects_test::CRecordedSounds sounds;
    sounds.Install(m_engine.get(), m_root / "DATA/SOUNDS/ai.vsnd_def",
                   "gunshot { wave shot.wav snd_3d trace_by_ai ai_snd 10 200 1 3 snd_shot\n"
                   "  annotations { ai_immediate_reaction 1 \"\" } }\n");
    // Removes the sounds on every way out of the test, including the early return of a failed
    // ASSERT. It is declared after sounds and so is destroyed first, while the object it refers to
    // still exists.
    struct t_uninstall {
        ~t_uninstall() { sounds.Remove(engine); }
        gameobjects_test::CRecordedSounds& sounds;
        decltype(m_engine.get()) engine;
    } uninstall{sounds, m_engine.get()};
    const CSoundSystem::t_sound_shader* gunshot = sounds->GetSoundShader("gunshot");
    ASSERT_NE(gunshot, nullptr);

    auto* ears = MakeObject<CSensingOwner>("ears", "variables G { int attach_sensation_modul = 1; }\n");
    CScriptedPart& part = ears->m_part;
    ASSERT_EQ(part.Init(), 1);
    // Hearing is switched on before Update, which is the call that takes the queued sounds through
    // to an event.
    part.SetSensationMask(CCustomObjectIface::kSenseHearing, true);
    CGameObject* shooter = Target("shooter");
    part.AddAudioEvent(gunshot, 2.0f, shooter->GetSceneObject());
    // One Update covers the whole path: the queued sound becomes a memory record, the record
    // raises the heard event, and the list is emptied. The level of 2.0 is the lowest that is
    // still heard.
    ASSERT_EQ(part.Update(4.0f, 0.1f), 1);

    CCustomMemory* memory = part.GetMemory();
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(memory->FindPMRecord(shooter->GetSceneObject()), nullptr);
    EXPECT_EQ(memory->FindPMRecord(shooter->GetSceneObject())->last_hear_type, Memory::HEAR_SHOT);
    EXPECT_EQ(part.events, (std::vector<std::string>{"heard1 shooter"}));
    EXPECT_TRUE(part.GetAudioEventList()->empty());
    part.Release();
}

TEST_F(CustomMemoryTest, ASoundPostedToAnNpcIsHeardFromItsEmitterButNotFromTheNpcItself)
{
    CCustomAgent* guard = Npc("guard", "variables G { int attach_sensation_modul = 1; }\n");
    auto* part = static_cast<CCustomObject*>(guard->GetCustomObject());
    ASSERT_NE(part->GetMemory(), nullptr);
    part->SetSensationMask(CCustomObjectIface::kSenseHearing, true);
    CSoundSystem::t_sound_shader gunshot;
    gunshot.flags = SND_TRACE_BY_AI;
    gunshot.ai_kind = Crc32("snd_shot");
    gunshot.annotations = std::make_unique<CCIDValuePair>();
    gunshot.annotations->Set("ai_immediate_reaction", "1", nullptr);
    // Packs the sound into the event's raw payload. The emitter travels as slot and serial of a
    // scene object handle, and the shader as a plain pointer, so gunshot must stay alive until the
    // sound has been handled.
    auto post = [&](CGameObject* source) {
        t_sound_heard_payload heard;
        heard.shader = &gunshot;
        heard.level = 2.0f;
        CSceneObjectRef handle;  // the sound's source is a scene object
        handle.Set(source->GetSceneObject());
        heard.source_slot = handle.GetHandle().GetSlot();
        heard.source_serial = handle.GetHandle().GetSerial();
        CGameObjectEvent event;
        event.type = OE_HEARD_SOUND;
        std::memcpy(event.payload, &heard, sizeof(heard));
        guard->PostEvent(event);
    };
    CGameObject* shooter = Target("shooter");
    // The guard's own shot is posted with the same shader and level as the shooter's, so the
    // emitter is the one thing that can explain why it leaves no record.
    post(guard);
    post(shooter);
    // Posting only queues the event. It has to be processed before Update, or the part would have
    // no sound to turn into a record.
    guard->ProcessPostedEvents();
    ASSERT_EQ(part->Update(4.0f, 0.1f), 1);

    CCustomMemory* memory = part->GetMemory();
    ASSERT_NE(memory->FindPMRecord(shooter->GetSceneObject()), nullptr);
    EXPECT_EQ(memory->FindPMRecord(shooter->GetSceneObject())->last_hear_type, Memory::HEAR_SHOT);
    EXPECT_FLOAT_EQ(memory->FindPMRecord(shooter->GetSceneObject())->last_hear_time, 4.0f);
    EXPECT_EQ(memory->FindPMRecord(guard->GetSceneObject()), nullptr);
}

TEST_F(CustomMemoryTest, DestroyedObjectsVanishAtTheNextScanButAMemoryWithoutVisionOnlySkipsThem)
{
    CGameObject* doomed = Target("doomed");
    CBaseObject* object = doomed->GetSceneObject();
    m_memory->UpdatePMRecord(1.0f, object, Memory::SENSATION_VISUAL, 0);
    m_memory->InsertRecordToSTM(1.0f, object, Memory::SENSATION_VISUAL, 5.0f);
    // This second memory shares the owner but is not given a vision scan, so nothing clears out
    // its dead record: the event walk passes over it, and the size stays 1.
    Memory deaf_and_blind(m_owner);
    deaf_and_blind.UpdatePMRecord(1.0f, object, Memory::SENSATION_VISUAL, 0);
    // The list holds raw pointers, so it is emptied before the object dies; the scan at 1.2 would
    // otherwise be handed a dead target.
    m_targets.targets.clear();
    auto* placed = static_cast<CSceneObject*>(object);
    DropObject(doomed);
    // From here on object points to a destroyed scene object. The checks below therefore look at
    // map sizes and do not pass it to a lookup.
    scene_test::SceneObjectTest::Destroy(placed);
    deaf_and_blind.GenerateTacticalEvents(1.2f, true, true);
    EXPECT_TRUE(Part().events.empty());
    EXPECT_EQ(deaf_and_blind.Permanent().size(), 1u);
    m_memory->UpdateMemoryByEyes(1.2f);
    EXPECT_TRUE(m_memory->Permanent().empty());
    EXPECT_TRUE(m_memory->ShortTerm().empty());
}

TEST_F(CustomMemoryTest, BothMapsRoundTripWithKeysAboveTwoToTheThirtyOneAndABadKeyKeepsWhatCameBefore)
{
    CBaseObject* low = Target("b", Vec3(1, 2, 3))->GetSceneObject();
    CBaseObject* high = Target("zzzzzzzz")->GetSceneObject();
    m_memory->UpdatePMRecord(1.0f, low, Memory::SENSATION_VISUAL, 0);
    m_memory->UpdatePMRecord(2.0f, high, Memory::SENSATION_AUDIO, Memory::HEAR_EXPLOSION);
    m_memory->InsertRecordToSTM(1.5f, high, Memory::SENSATION_VISUAL, 3.0f);
    const std::string text = SaveMemory(*m_memory);

    Memory copy(m_owner);
    ASSERT_TRUE(LoadMemory(copy, text)) << text;
    // Saving the copy again and comparing the text covers every saved field at once. The checks
    // that follow make sure the entries can also be found and used.
    EXPECT_EQ(SaveMemory(copy), text);
    ASSERT_NE(copy.FindPMRecord(high), nullptr);
    EXPECT_EQ(copy.FindPMRecord(high)->last_hear_type, Memory::HEAR_EXPLOSION);
    EXPECT_FLOAT_EQ(copy.FindPMRecord(low)->last_seen_pos[1], 2.0f);
    // The saved form cannot carry a pointer, so the link to the object is made anew through the
    // finder, by name.
    EXPECT_EQ(copy.FindPMRecord(low)->s_obj.Get(), low);
    ASSERT_NE(copy.FindSTMRecord(high, Memory::SENSATION_VISUAL), nullptr);

    // The second permanent key replaced by a name: the first entry stays, the read fails.
    const std::string second = std::to_string(int32_t(Memory::GeneratePMKey(high)));
    std::string broken = text;
    // Keys are written as signed 32-bit numbers, so one from 2^31 up has a minus sign: 0x80000000
    // becomes -2147483648. Searching for the unsigned digits would miss it. The short-term entry
    // of the same object has a mixed key, so this hits the permanent one.
    broken.replace(broken.find(second), second.size(), "\"oops\"");
    Memory partial(m_owner);
    EXPECT_FALSE(LoadMemory(partial, broken));
    // The low key is written first and so is read before the broken one. A failed read does not
    // undo what it has already stored.
    EXPECT_EQ(partial.Permanent().size(), 1u);
    EXPECT_NE(partial.FindPMRecord(low), nullptr);
}

}  // namespace
}  // namespace gameplay_test

namespace gameplay_test {
namespace {

TEST_F(CustomMemoryTest, AVisibleOpponentPutsOffTheScanAndOnlyItsRecordIsRefreshed)
{
    // The factory must be set before the NPCs are made, because it decides the type of their
    // parts; the cast to CScriptedPart below relies on it.
    SetCustomObjectFactory([](CGameObject* owner, CCustomObjectHooks* hooks) {
        return std::make_unique<CScriptedPart>(owner, hooks);
    });
    CCustomAgent* guard = Npc("guard");
    CCustomAgent* enemy = Npc("enemy");
    ASSERT_TRUE(guard->m_opponent.SetObject(enemy));
    auto* part = static_cast<CScriptedPart*>(guard->GetCustomObject());
    // The enemy is not added to m_targets, so its record cannot come from the list of potential
    // targets but from the guard's opponent.
    part->visible = {{enemy->GetSceneObject(), 1.0f}};
    Memory memory(guard);
    memory.UpdateMemoryByEyes(1.0f);  // no scan yet: it runs
    EXPECT_FLOAT_EQ(memory.GetLastScanTime(), 1.0f);
    EXPECT_GE(memory.GetNextScanTime(), 1.6f);
    EXPECT_LE(memory.GetNextScanTime(), 1.9f);
    memory.UpdateMemoryByEyes(1.2f);  // opponent in sight, before the next scan: only its record
    // The scan time still reads 1.0 while the enemy's record below reads 1.2, which tells the
    // short refresh apart from a full scan.
    EXPECT_FLOAT_EQ(memory.GetLastScanTime(), 1.0f);
    ASSERT_NE(memory.FindPMRecord(enemy->GetSceneObject()), nullptr);
    EXPECT_FLOAT_EQ(memory.FindPMRecord(enemy->GetSceneObject())->last_seen_time, 1.2f);
    part->visible.clear();
    memory.UpdateMemoryByEyes(1.3f);  // out of sight: the scan runs on every update
    // 1.3 is earlier than the planned time of at least 1.6, so it is the loss of the opponent, not
    // the timer, that brings on this scan.
    EXPECT_FLOAT_EQ(memory.GetLastScanTime(), 1.3f);
}

}  // namespace
}  // namespace gameplay_test
