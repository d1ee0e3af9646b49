// Configuration paths: the walk from the core outward, the core's own path
// steps and commands, and CCVar handles.
#include "core_fixture.h"

#include "foundation/perf/perf_monitor.h"
#include "foundation/strings/crc32.h"
#include "support/core/dotted_path.h"

#include <gmock/gmock.h>
#include <sched.h>

#include <functional>

namespace core_test {
namespace {

// The elements of a view joined by dots.
std::string Joined(const CNTuple& path)
{
    std::string out;
    // Indices count from the start of the view, so elements already consumed by the walk do not
    // appear. A view on "game.child.armour" after two steps gives "armour".
    for (int32_t i = 0; i < path.GetSize(); ++i) {
        std::string element;
        path.GetString(i, &element);
        out += (i ? "." : "") + element;
    }
    return out;
}

// An object that records what reaches it and steps to its child by the word "child" (1 consumed)
// or to it by "stay" (nothing consumed).
class CRecorder : public CBaseObject {
public:
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override
    {
        *consumed = 0;
        // The size test comes first because an empty path has no element 0 to compare.
        if (m_child && path.GetSize() >= 1 && path.IsString(0, "child")) {
            *consumed = 1;
            return m_child;
        }
        // The child is returned while consumed stays 0, so the child receives the path with "stay"
        // still at its head.
        if (m_child && path.GetSize() >= 1 && path.IsString(0, "stay"))
            return m_child;
        return nullptr;
    }
    bool ReadCVar(const CNTuple& path, CNTuple& value) override
    {
        m_seen = "read " + Joined(path);
        // The fixed 42 differs from the defaults and from the -1 of a failed read, so the tests
        // can tell that the value came from a recorder.
        return value.SetInt(0, 42);
    }
    bool WriteCVar(const CNTuple& path, CNTuple& value) override
    {
        // Starting from 0 gives the record a defined number even if the value holds no int.
        int32_t written = 0;
        value.GetInt(0, &written);
        m_seen = "write " + Joined(path) + "=" + std::to_string(written);
        return true;
    }
    bool CVarCall(const CNTuple& path, CNTuple&, CNTuple& result) override
    {
        m_seen = "call " + Joined(path);
        return result.SetInt(0, 7);
    }
    void* GetCVarAddress(const CNTuple& path, int32_t* type) override
    {
        m_seen = "address " + Joined(path);
        *type = MT_I;
        return &m_value;
    }

    CBaseObject* m_child = nullptr;
    std::string m_seen;
    int32_t m_value = 0;
};

// A game that answers its game interface with a user-interface object.
class CTestGame : public CRecorder, public CTestGameIface {
public:
    void* QueryInterface(uint32_t code, uint32_t code2) override
    {
        // Both codes must match. The cast matters because the class has two bases: the caller gets
        // a void pointer and will treat it as CGameIface, whose part of the object lies at another
        // address than the CRecorder part.
        return code == Crc32("CGameIface") && code2 == kCoreIfaceCode ? static_cast<CGameIface*>(this) : nullptr;
    }
    CBaseObject* GetUIMgr() override { return &m_ui; }
    CRecorder m_ui;
};

// A core that records what its own read and write receive.
class CRecordingCore : public CEngineCore {
public:
    bool ReadCVar(const CNTuple& path, CNTuple&) override
    {
        m_seen = "read " + Joined(path);
        // Reads and writes that end on this core fail on purpose, so the tests look at m_seen and
        // not at the result.
        return false;
    }
    bool WriteCVar(const CNTuple& path, CNTuple&) override
    {
        m_seen = "write " + Joined(path);
        return false;
    }
    std::string m_seen;
};

class CorePathTest : public LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        // The base is LoggingTest and not CoreTest, because the core under test has to be the
        // recording one.
        m_engine = std::make_unique<CRecordingCore>();
    }
    void TearDown() override
    {
        // The core is destroyed while the kernel it runs on is still up; the base's TearDown must
        // come after it.
        m_engine.reset();
        LoggingTest::TearDown();
    }

    // The int that a read of the path gives, or -1 when the read fails.
    int32_t ReadInt(const char* text, CBaseObject* start = nullptr)
    {
        CDottedPath path(text);
        CNTuple::t_item item;
        // The tuple is a view of one element over the item, which is the storage the read fills
        // in.
        CNTuple value(&item, 1);
        int32_t out = -1;
        if (!m_engine->ReadCVarValue(*path, value, start) || !value.GetInt(0, &out))
            return -1;
        // The walk consumes elements as it goes, so it must work on its own copy of the view. This
        // is checked only when the read succeeds, since a failed one has already returned.
        EXPECT_EQ((*path).m_first, 0) << "the caller's view is left as it was";
        return out;
    }

    std::unique_ptr<CRecordingCore> m_engine;
};

TEST_F(CorePathTest, TheCoreResolvesItsFirstElementAndHandsOnTheRest)
{
    // The result is ignored, as the recording core always answers false; what counts is that
    // "core" was consumed and "verbose" handed on.
    ReadInt("core.verbose");
    EXPECT_EQ(m_engine->m_seen, "read verbose");

    // Without a game, "game" and "ui" are no steps of the core: the core gets the whole path.
    ReadInt("game.speed");
    EXPECT_EQ(m_engine->m_seen, "read game.speed");
    ReadInt("ui.menu");
    EXPECT_EQ(m_engine->m_seen, "read ui.menu");

    CTestGame game;
    CRecorder child;
    game.m_child = &child;
    m_engine->PushGame(&game);
    // The upper-case spelling shows that the core's own path words ignore case.
    EXPECT_EQ(ReadInt("GAME.speed"), 42);
    EXPECT_EQ(game.m_seen, "read speed");
    // Two steps are taken here: the core consumes "game", the game consumes "child", and the child
    // reads what is left, "armour".
    EXPECT_EQ(ReadInt("game.child.armour"), 42);
    EXPECT_EQ(child.m_seen, "read armour");
    EXPECT_EQ(ReadInt("game.stay.armour"), 42) << "a step that consumes nothing ends the walk at its object";
    EXPECT_EQ(child.m_seen, "read stay.armour");
    EXPECT_EQ(ReadInt("Ui.menu"), 42);
    EXPECT_EQ(game.m_ui.m_seen, "read menu");
    // With a start object the core's own words play no part: "child" goes straight to the game.
    EXPECT_EQ(ReadInt("child.armour", &game), 42) << "a walk from a start object";
    EXPECT_EQ(child.m_seen, "read armour");

    // A step to a component that does not exist yet stops at the core.
    m_engine->m_seen.clear();
    ReadInt("sndsys.volume");
    EXPECT_EQ(m_engine->m_seen, "read sndsys.volume");

    CRecorder scene;
    m_engine->SetScene(&scene);
    // The scene recorder has no child, so "child" is no step for it. The walk stops there and the
    // scene receives "child.x" whole.
    CDottedPath write_path("scene.child.x");
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    value.SetInt(0, 5);
    EXPECT_EQ(m_engine->WriteCVarValue(*write_path, value), 1);
    EXPECT_EQ(scene.m_seen, "write child.x=5");
    // "core" steps from the core to itself, so it can be repeated: both are consumed and only
    // "verbose" arrives.
    CDottedPath core_write("CORE.core.verbose");
    EXPECT_EQ(m_engine->WriteCVarValue(*core_write, value), 0);
    EXPECT_EQ(m_engine->m_seen, "write verbose");
    int32_t type = 0;
    CDottedPath address_path("game.frame");
    EXPECT_EQ(m_engine->GetCVarAddr(*address_path, &type), &game.m_value);
    EXPECT_EQ(type, MT_I);
    EXPECT_EQ(game.m_seen, "address frame");
    // The game is a local that dies before TearDown, so the core must let go of it here.
    m_engine->PopGame();
}

TEST_F(CorePathTest, AttrReadsTheCoreIniValues)
{
    // The dot separates only "attr" from the rest; section and key are joined by a backslash
    // inside one element. The recording core's own ReadCVar always fails, so the 1 below cannot
    // come from it.
    CDottedPath path("attr.Render core\\xres");
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    ASSERT_EQ(m_engine->ReadCVarValue(*path, value), 1);
    EXPECT_EQ(item.tag, CNTuple::TAG_INT);
    EXPECT_EQ(item.value.i, 1024);

    CCVar volume("attr.Soundsystem\\volume");
    // The default of -1 differs from the stored 1, so a failed lookup would be noticed.
    EXPECT_EQ(volume.GetFloat(-1.0f), 1.0f);
    CCVar backend("attr.Rendering subsystem\\renderer backend");
    CNTuple::t_item text;
    CNTuple text_value(&text, 1);
    ASSERT_EQ(m_engine->ReadCVarValue(backend.GetPath(), text_value), 1);
    EXPECT_STREQ(text.value.s, "renderer_generic");
    CCVar missing("attr.Render core\\nothing");
    EXPECT_EQ(missing.GetInt(-3), -3);
}

TEST_F(CorePathTest, CallsEndingOnTheCoreRunItsOwnCommands)
{
    CNTuple::t_item arg_items[2];
    CNTuple args(arg_items, 1);
    CNTuple::t_item result_item;
    CNTuple result(&result_item, 1);

    cpu_set_t current;
    ASSERT_EQ(sched_getaffinity(0, sizeof(current), &current), 0);
    uint32_t mask = 0;
    // The mask is built from the CPUs the process may already use, so setting it leaves the rest
    // of the test run unaffected. CPUs 0 to 3, for example, give 0xF.
    for (int cpu = 0; cpu < 32; ++cpu)
        mask |= CPU_ISSET(cpu, &current) ? 1u << cpu : 0u;
    args.SetInt(0, int32_t(mask));
    CDottedPath affinity("core.SetProcessAffinity");
    EXPECT_EQ(m_engine->CoreCVarCall(*affinity, args, result), 1);
    EXPECT_EQ(result_item.value.i, 1);
    // The same call with a float in the slot is refused; the value is not converted.
    args.SetFloat(0, 1.0f);
    EXPECT_EQ(m_engine->CoreCVarCall(*affinity, args, result), 0) << "the mask must be an int";

    TakeLines();
    // The result is set to 0 first, so the 1 below cannot be left over from the affinity call.
    result.SetInt(0, 0);
    // The path has no leading "core": a walk starts at the core, so a bare command name already
    // ends there.
    CDottedPath heap("DumpSysHeap");
    EXPECT_EQ(m_engine->CoreCVarCall(*heap, args, result), 1);
    EXPECT_EQ(result_item.value.i, 1);
    EXPECT_NE(TakeLines(kColourLog), "") << "the heap goes to the core's log";

    // Any other name is the script object's path call: here a base export.
    CNTuple none(arg_items, 0);
    CDottedPath export_call("core.cfunc.True");
    // An int is put in first, so the bool tag below proves that the call wrote the result.
    result.SetInt(0, 0);
    EXPECT_EQ(m_engine->CoreCVarCall(*export_call, none, result), 1);
    EXPECT_EQ(result_item.tag, CNTuple::TAG_BOOL);
    EXPECT_EQ(result_item.value.i, 1);
    CDottedPath unknown("core.ReSaveSceneX");
    EXPECT_EQ(m_engine->CoreCVarCall(*unknown, none, result), 0);

    CTestGame game;
    m_engine->PushGame(&game);
    CDottedPath game_call("game.fire");
    EXPECT_EQ(m_engine->CoreCVarCall(*game_call, none, result), 1);
    EXPECT_EQ(game.m_seen, "call fire");
    m_engine->PopGame();
}

TEST_F(CorePathTest, EachOperationCountsOnItsCounter)
{
    // A path that ends on the recording core makes the read and the write fail. The results are
    // ignored, because the counters must move for failed operations as well.
    CDottedPath path("core.x");
    CNTuple::t_item items[1];
    CNTuple value(items, 1);
    int32_t type = 0;
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"CEngineCore_ReadCVarValue", [&] { m_engine->ReadCVarValue(*path, value); }},
        {"CEngineCore_WriteCVarValue", [&] { m_engine->WriteCVarValue(*path, value); }},
        {"CEngineCore_CVarCall", [&] { m_engine->CoreCVarCall(*path, value, value); }},
        {"CEngineCore_GetCVarAddr", [&] { m_engine->GetCVarAddr(*path, &type); }},
    };
    for (const auto& [label, run] : operations) {
        SCOPED_TRACE(label);
        // The first run lets a counter that is made on first use come into being before it is
        // looked up; only the second run is measured, as a difference.
        run();
        CPerfMonitor* counter = GetPerfMonitorMgr()->Find(label, "CVar");
        ASSERT_NE(counter, nullptr);
        uint32_t before = counter->m_samples;
        run();
        EXPECT_EQ(counter->m_samples, before + 1);
    }
}

TEST_F(CorePathTest, CVarHandlesShareRecordsByTextIgnoringCaseOnly)
{
    // The record count is shared by the whole process, so the numbers below hold only if no handle
    // is left from before.
    ASSERT_EQ(CCVar::GetRecordCount(), 0);
    {
        CCVar lower("game.speed");
        // The default is 3, and the kind passed as 9 arrives as 7: it is limited to the largest
        // value, not masked, which would give 1.
        CCVar upper("GAME.SPEED", 3, 9);
        EXPECT_EQ(&lower.GetPath(), &upper.GetPath());
        EXPECT_EQ(CCVar::GetRecordCount(), 1);
        EXPECT_EQ(upper.m_kind, 7);
        EXPECT_EQ(upper.GetInt(), 3) << "without a game the handle's value is the default";

        // Two texts with one hash keep records of their own.
        ASSERT_EQ(NameCrc("game.nidmovh"), NameCrc("game.bubanxn"));
        CCVar first("game.nidmovh");
        CCVar second("game.bubanxn");
        EXPECT_NE(&first.GetPath(), &second.GetPath());
        // There is one record for the two spellings of the speed path and one for each of the
        // colliding texts.
        EXPECT_EQ(CCVar::GetRecordCount(), 3);

        CTestGame game;
        m_engine->PushGame(&game);
        // The value comes from the game and not from the default of 0, and the recorded name shows
        // that the second handle used its own text and not the one it collides with.
        EXPECT_EQ(second.GetInt(0), 42);
        EXPECT_EQ(game.m_seen, "read bubanxn");
        EXPECT_EQ(lower.SetInt(12), 1);
        EXPECT_EQ(game.m_seen, "write speed=12");
        // Any non-zero number reads as 1, here the recorder's 42.
        EXPECT_EQ(lower.GetBool(0), 1);
        m_engine->PopGame();
    }
    EXPECT_EQ(CCVar::GetRecordCount(), 0) << "the registry goes with the last handle";
}

} // namespace
} // namespace core_test
