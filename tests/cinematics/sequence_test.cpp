// Scene animation sequences and their manager over the controllers' world: a
// recording sequence hears its own entity events, a test camera stands in for
// the camera selectors, and a listener on the core counts the camera events.
#include "cine_fixture.h"
#include "support/cinematics/test_sequence.h"

#include "cinematics/controllers/ctrl_visibility_position.h"
#include "cinematics/params/anim_param.h"
#include "cinematics/sequence/anim_seq_mgr.h"
#include "core/core_imports.h"
#include "core/events/core_event.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/object/observer_mgr.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"

#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace cine_test {
namespace {

using cine_support::CRecordingSequence;
using testing::ElementsAre;

// Counts the camera events the core broadcasts.
class CCameraEventCounter : public CBaseObject {
public:
    int OnNotify(CCoreEvent* event) override
    {
        // Only the two camera events change the counts; every event still goes on to the base
        // class.
        started += event->Is(CE_ANIM_SEQUENCES_STARTED) ? 1 : 0;
        stopped += event->Is(CE_ANIM_SEQUENCES_STOPPED) ? 1 : 0;
        return CBaseObject::OnNotify(event);
    }
    int started = 0;
    int stopped = 0;
};

class SequenceTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        // The definitions come before any sequence or controller is made from them.
        ASSERT_TRUE(m_world->Define(cine_support::kRecordingSequenceDefs));
        ASSERT_TRUE(m_world->Define(cine_support::kTargetedControllerDefs));
        // With these registrations the scene can make the four classes by factory name. The record
        // tests depend on it, both to create controllers and to read them back.
        RegisterSceneClassFactory<CAnimationSeqMgr>(&m_world->Scene());
        RegisterSceneClassFactory<CAnimationSequence>(&m_world->Scene());
        RegisterSceneClassFactory<CAnimationCtrlVisibility>(&m_world->Scene());
        RegisterSceneClassFactory<CAnimationCtrlPosition>(&m_world->Scene());
        m_world->Core().AddEventListener(&m_counter);
    }
    void TearDown() override
    {
        // Sequences go first, while the scene and the manager they registered with still exist.
        // The counter then leaves the core before the base fixture is taken down, as the core
        // holds its address.
        m_sequences.clear();
        m_world->Core().RemoveEventListener(&m_counter);
        CineTest::TearDown();
    }
    CRecordingSequence* MakeSequence()
    {
        // The constructor registers the sequence with the scene's manager. Holding it by
        // unique_ptr keeps the returned pointer valid when the vector grows.
        m_sequences.push_back(std::make_unique<CRecordingSequence>(&m_world->Scene()));
        return m_sequences.back().get();
    }
    CAnimationSeqMgr* Mgr() { return dynamic_cast<CAnimationSeqMgr*>(m_world->Scene().GetAnimSeqMgr()); }
    // Frames of dt until the sequence stops (at most limit) → the frames run.
    static int RunToStop(CAnimationSequence& sequence, float dt, int limit = 1000)
    {
        int frames = 0;
        // The limit keeps a sequence that never stops from hanging the test. Ten seconds in steps
        // of 0.1 take about a hundred frames, far below the default of 1000.
        while (sequence.IsPlaying() && frames < limit) {
            sequence.Update(0.0f, dt);
            ++frames;
        }
        return frames;
    }
    // The command as item 0 through the sequence's command entry → the call's answer; *truth the
    // result's bool (-1 when none).
    static bool Command(CAnimationSequence& sequence, const char* command, int32_t* truth)
    {
        CNTuple::t_item* items = nullptr;
        CNTuple* args = CNTuple::FromPath(command, &items);
        CNTuple::t_item path_item;
        // The path tuple has a count of 0, so the call addresses the sequence itself and the
        // command travels only in the arguments.
        CNTuple path(&path_item, 0);
        CNTuple::t_item out_item;
        CNTuple out(&out_item, 1);
        const bool answer = sequence.CVarCall(path, *args, out);
        *truth = -1;
        out.GetBool(0, truth);
        // FromPath handed out both the tuple and its items, so both go back together, after the
        // answer and the truth value have been taken.
        CNTuple::DestroyPath(args, items);
        return answer;
    }

    CCameraEventCounter m_counter;
    std::vector<std::unique_ptr<CRecordingSequence>> m_sequences;
};

TEST_F(SequenceTest, EndIsRaisedInTheFrameWhosePositionFirstExceedsTheDuration)
{
    CRecordingSequence* sequence = MakeSequence();
    // A track that follows the time: f(t) = t.
    auto* controller = new cine_support::CTestController(&m_world->Scene());
    // The test does not delete the controller after this and uses its pointer only while the
    // sequence is alive.
    ASSERT_EQ(sequence->AddController(controller), 1);
    EXPECT_EQ(controller->GetSequence(), sequence);
    CAnimatableParam* track = controller->GetParam(controller->FindParam("f"));
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    // The second key lies at 20 s, beyond the 10 s duration, so the track does not flatten at the
    // end and a late evaluation would show as a value above 10.
    for (float t : {0.0f, 20.0f}) {
        // The key has to exist first: SetKeyValue refuses a time that has no key.
        ASSERT_EQ(track->AddKey(t), 1);
        value.SetFloat(0, t);
        ASSERT_EQ(track->SetKeyValue(t, value), 1);
    }
    ASSERT_EQ(sequence->Play(), 1);
    RunToStop(*sequence, 0.1f);
    ASSERT_EQ(sequence->m_events.size(), 2u);
    EXPECT_EQ(sequence->m_events[0].name, "OnBeginPlay");
    // Each event records the position at that moment and the time the controllers were last
    // applied. In the frame that passes 10 the position moves first and the event comes before the
    // controllers are applied, so the two differ by one step of 0.1.
    const CRecordingSequence::t_event& end = sequence->m_events[1];
    EXPECT_EQ(end.name, "OnEndReached");
    EXPECT_GT(end.position, 10.0f);
    EXPECT_LE(end.applied, 10.0f) << "the controllers were last applied at the previous position";
    EXPECT_NEAR(end.position - end.applied, 0.1f, 1e-5f);
    EXPECT_NEAR(controller->f, end.applied, 1e-4f) << "the track was evaluated at the applied time";
    EXPECT_EQ(sequence->GetState(), CAnimationSequence::STATE_STOPPED);
    EXPECT_GT(sequence->GetPosition(), 10.0f) << "Stop keeps the position";
}

TEST_F(SequenceTest, FadeOutRaisesPreEndAndEndsTwoSecondsLater)
{
    CRecordingSequence* sequence = MakeSequence();
    // With a duration of 10 and a fade-out of 2 the pre-end is due once the position passes 10 - 2
    // = 8.
    sequence->m_fadeout_time = 2.0f;
    sequence->Play();
    RunToStop(*sequence, 0.1f);
    ASSERT_EQ(sequence->m_events.size(), 3u);
    const auto& pre_end = sequence->m_events[1];
    const auto& end = sequence->m_events[2];
    EXPECT_EQ(pre_end.name, "OnPreEnd");
    EXPECT_GT(pre_end.position, 8.0f);
    // One step earlier the position was not yet past 8; the small margin absorbs the rounding of
    // the repeated 0.1 additions.
    EXPECT_LE(pre_end.position - 0.1f, 8.0f + 1e-5f) << "the first position past 8";
    EXPECT_EQ(end.name, "OnEndReached");
    // The two seconds count from the time last applied when OnPreEnd came, not from the event's
    // own position. If that time was 8.0, the end comes at the first position past 10.0.
    EXPECT_GT(end.position, pre_end.applied + 2.0f);
    EXPECT_LE(end.position - 0.1f, pre_end.applied + 2.0f + 1e-5f);
}

TEST_F(SequenceTest, SkipBeginsThePreEndUnlessPrevented)
{
    for (int32_t prevent : {0, 1}) {
        SCOPED_TRACE(prevent);
        CRecordingSequence* sequence = MakeSequence();
        sequence->m_prevent_skip = prevent;
        sequence->Play();
        sequence->Update(0.0f, 0.1f);
        // Throws away OnBeginPlay, so what is collected later can only come from the skip.
        sequence->TakeEventNames();
        EXPECT_EQ(sequence->Skip(), 1);
        // A repeated skip and a prevented one both answer 1, so the return value does not tell
        // whether the pre-end began; the events do.
        EXPECT_EQ(sequence->Skip(), 1);
        if (prevent) {
            EXPECT_TRUE(sequence->TakeEventNames().empty());
            // A prevented skip leaves no trace: the next frame neither raises the end nor stops
            // the sequence.
            sequence->Update(0.0f, 0.1f);
            EXPECT_TRUE(sequence->IsPlaying());
            continue;
        }
        EXPECT_THAT(sequence->TakeEventNames(), ElementsAre("OnPreEnd")) << "once, at once";
        sequence->Update(0.0f, 0.1f);
        EXPECT_THAT(sequence->TakeEventNames(), ElementsAre("OnEndReached"))
            << "without fade-out the next frame ends it";
        EXPECT_FALSE(sequence->IsPlaying());
    }
}

TEST_F(SequenceTest, PlayPauseAndStopFollowTheStateTable)
{
    CRecordingSequence* sequence = MakeSequence();
    EXPECT_EQ(sequence->Stop(), 0) << "already stopped";
    EXPECT_EQ(sequence->Play(), 1);
    EXPECT_EQ(sequence->Play(), 0) << "already playing";
    EXPECT_THAT(sequence->TakeEventNames(), ElementsAre("OnBeginPlay"));
    // Five frames of 0.5 bring the position to 2.5, the value that pause, resume and stop must all
    // keep.
    for (int i = 0; i < 5; ++i)
        sequence->Update(0.0f, 0.5f);
    EXPECT_EQ(sequence->Pause(), 1);
    EXPECT_EQ(sequence->Pause(), 0);
    sequence->Update(0.0f, 0.5f);
    EXPECT_FLOAT_EQ(sequence->GetPosition(), 2.5f) << "a paused sequence does not advance";
    EXPECT_EQ(sequence->Play(), 1);
    EXPECT_FLOAT_EQ(sequence->GetPosition(), 2.5f) << "play after pause continues";
    EXPECT_EQ(sequence->Stop(), 1);
    // The list was emptied after the first Play, so this OnBeginPlay is the one raised by
    // resuming. Neither Pause nor Stop added an event.
    EXPECT_TRUE(sequence->TakeEventNames() == std::vector<std::string>{"OnBeginPlay"}) << "Stop raises nothing";
    EXPECT_FLOAT_EQ(sequence->GetPosition(), 2.5f);
    // Play looks at the state it leaves: from paused it kept 2.5, from stopped it goes back to 0.
    EXPECT_EQ(sequence->Play(), 1);
    EXPECT_FLOAT_EQ(sequence->GetPosition(), 0.0f) << "play after stop starts again";
}

TEST_F(SequenceTest, CommandsMatchTheirNamesExactly)
{
    CRecordingSequence* sequence = MakeSequence();
    int32_t truth = -1;
    // An unmatched name makes the call answer false and leaves the sequence stopped.
    EXPECT_FALSE(Command(*sequence, "play", &truth)) << "letter case differs: the scene object's handling";
    EXPECT_FALSE(sequence->IsPlaying());
    EXPECT_TRUE(Command(*sequence, "Play", &truth));
    EXPECT_EQ(truth, 1);
    EXPECT_TRUE(sequence->IsPlaying());
    // Play itself answers 0 for a sequence that is already playing, yet the command's result stays
    // true. Callers cannot learn from it whether playback began.
    EXPECT_TRUE(Command(*sequence, "Play", &truth));
    EXPECT_EQ(truth, 1) << "true whatever Play answered";
    EXPECT_TRUE(Command(*sequence, "Stop", &truth));
    EXPECT_FALSE(sequence->IsPlaying());
}

TEST_F(SequenceTest, ManagerMeasuresTimeFromItsFirstUpdateAndNeverBackwards)
{
    CRecordingSequence* sequence = MakeSequence();
    CAnimationSeqMgr* mgr = Mgr();
    ASSERT_NE(mgr, nullptr);
    // MakeSequence added nothing by hand, so the count of 1 comes from the constructor, and a
    // second registration is refused.
    EXPECT_EQ(mgr->GetSequenceCount(), 1);
    EXPECT_EQ(mgr->AddSequence(sequence), 0) << "registered by its constructor";
    sequence->Play();
    // The update at 50.0 only sets the reference. 50.5 adds 0.5. The jump back to 20.0 adds
    // nothing but becomes the new reference, so 20.25 adds 0.25 and gives 0.75.
    const struct {
        float time;
        float position;
    } kFrames[] = {{50.0f, 0.0f}, {50.5f, 0.5f}, {20.0f, 0.5f}, {20.25f, 0.75f}};
    for (const auto& frame : kFrames) {
        // The second argument is 0 in every call, so the advance comes from the difference between
        // successive times.
        mgr->Update(frame.time, 0.0f);
        EXPECT_FLOAT_EQ(sequence->GetPosition(), frame.position) << "time " << frame.time;
    }
}

TEST_F(SequenceTest, CameraEventsFollowTheStateAtTheEndOfUpdate)
{
    cine_support::CTestCamera camera;
    CRecordingSequence* first = MakeSequence();
    CRecordingSequence* second = MakeSequence();
    CRecordingSequence* without = MakeSequence();
    first->m_camera = &camera;
    second->m_camera = &camera;
    CAnimationSeqMgr* mgr = Mgr();
    // This sequence plays through the whole test without a camera. It must neither start the
    // camera state nor keep it alive once the other two have stopped.
    without->Play();
    mgr->Update(0.0f, 0.0f);
    EXPECT_EQ(m_counter.started + m_counter.stopped, 0) << "no camera, no event";
    first->Play();
    second->Play();
    // Both sequences began since the last update. The manager compares whether there is a camera
    // now with whether there was one before, so it sends one event, not one per sequence.
    mgr->Update(0.1f, 0.0f);
    EXPECT_EQ(m_counter.started, 1) << "two cameras in one frame: one event";
    EXPECT_EQ(QueryCoreIface<ISceneSequenceMgr>(mgr)->GetActiveCamera(), &camera);
    first->Stop();
    mgr->Update(0.2f, 0.0f);
    EXPECT_EQ(m_counter.stopped, 0) << "the second still provides one";
    second->Stop();
    EXPECT_EQ(m_counter.stopped, 0) << "a stop between updates counts in the next update";
    // The change is noticed here, at the end of the update, and the started count must not move
    // with it.
    mgr->Update(0.3f, 0.0f);
    EXPECT_EQ(m_counter.stopped, 1);
    EXPECT_EQ(m_counter.started, 1);
}

TEST_F(SequenceTest, SkipAllAndRestartAfterAStateLoad)
{
    CRecordingSequence* playing = MakeSequence();
    CRecordingSequence* stopped = MakeSequence();
    CAnimationSeqMgr* mgr = Mgr();
    playing->Play();
    // The first update sets the time reference and the second adds 2.0 - 1.0, which is the
    // position of 1.0 expected below.
    mgr->Update(1.0f, 0.0f);
    mgr->Update(2.0f, 0.0f);
    playing->TakeEventNames();
    EXPECT_EQ(mgr->IsAnyPlaying(), 1);
    // PostRead raises OnBeginPlay again on sequences that are playing but does not rewind them as
    // Play after a stop would. A stopped sequence hears nothing.
    EXPECT_EQ(mgr->PostRead(), 1);
    EXPECT_THAT(playing->TakeEventNames(), ElementsAre("OnBeginPlay"));
    EXPECT_FLOAT_EQ(playing->GetPosition(), 1.0f) << "the position is kept";
    EXPECT_TRUE(stopped->TakeEventNames().empty());
    // A null action is enough to skip, so the request does not depend on any action data.
    QueryCoreIface<ISceneSequenceMgr>(mgr)->PassInputAction(nullptr);
    EXPECT_THAT(playing->TakeEventNames(), ElementsAre("OnPreEnd"));
    EXPECT_TRUE(stopped->TakeEventNames().empty()) << "only playing sequences are skipped";
}

// A real scene: reading a saved simulation state ends with its manager's restart hook.
TEST_F(SequenceTest, ASceneStateLoadRestartsPlayingSequencesWhereTheyWere)
{
    CScene scene(&m_world->Core());
    // Both sequences are declared after the scene and so are destroyed before it, while their
    // manager is still there.
    auto playing = std::make_unique<CRecordingSequence>(&scene);
    auto stopped = std::make_unique<CRecordingSequence>(&scene);
    auto* mgr = dynamic_cast<CAnimationSeqMgr*>(scene.GetAnimSeqMgr());
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->GetSequenceCount(), 2);
    playing->Play();
    mgr->Update(1.0f, 0.0f);
    mgr->Update(1.5f, 0.0f);
    playing->TakeEventNames();
    COStreamMem out;
    // Text form, with the same lexer that opens the stream for reading below.
    out.SetMode(0, &g_TextLexer);
    ASSERT_EQ(scene.WriteSimulationState(&out), 1);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    // The source is given the stream's own bytes and length; the output stream stays in scope
    // until the read is over.
    out.GetFile()->GetData(&bytes, &length);
    CSourceMem source;
    source.SetData(bytes, length);
    CIStream stream;
    stream.OpenSource("state", &source, &g_TextLexer, 0);
    // The state is read into the same live scene, so the existing sequences must hear the restart.
    // The position is 1.5 - 1.0 = 0.5, as the first update only set the reference.
    ASSERT_EQ(scene.InitSimulationState(&stream), 1) << TakeErrors();
    EXPECT_THAT(playing->TakeEventNames(), ElementsAre("OnBeginPlay"));
    EXPECT_TRUE(playing->IsPlaying());
    EXPECT_FLOAT_EQ(playing->GetPosition(), 0.5f) << "the position is kept";
    EXPECT_TRUE(stopped->TakeEventNames().empty());
    EXPECT_FALSE(stopped->IsPlaying());
}

// Reading a scene file replaces the scene's manager; a sequence outside the store outlives the
// manager it registered with and leaves both the old one and the new one alone.
TEST_F(SequenceTest, ASequenceOutlivingItsManagerNeverTouchesItOrTheNextOne)
{
    CScene scene(&m_world->Core());
    // Written before the sequence exists, so reading it back describes a scene without sequences.
    const std::string empty = WriteSceneText(scene);
    auto sequence = std::make_unique<CRecordingSequence>(&scene);
    TakeErrors();
    ASSERT_EQ(ReadSceneText(scene, empty), 1);
    // The error comes from the old manager as it is replaced: it still listed the sequence, and it
    // only reports it.
    EXPECT_THAT(TakeErrors(), testing::StartsWith("1 scene animation sequences still allocated\n"));
    auto* next = dynamic_cast<CAnimationSeqMgr*>(scene.GetAnimSeqMgr());
    ASSERT_NE(next, nullptr);
    // The surviving sequence is not carried over to the new manager.
    EXPECT_EQ(next->GetSequenceCount(), 0);
    // The manager it registered with is gone by now, so the destructor must not reach for it, nor
    // ask the scene for one in a way that would create another.
    sequence.reset();
    EXPECT_EQ(dynamic_cast<CAnimationSeqMgr*>(scene.GetAnimSeqMgr()), next) << "no new manager was made";
}

TEST_F(SequenceTest, ManagerReportsSequencesLeftWithoutDestroyingThem)
{
    CRecordingSequence* sequence = MakeSequence();
    // A second manager, owned by the test, beside the one the scene already has.
    std::unique_ptr<CAnimationSeqMgr> other(NewSceneObject<CAnimationSeqMgr>(&m_world->Scene()));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetSysFlags() & SCENE_OBJECT_DONT_SAVE, SCENE_OBJECT_DONT_SAVE);
    // The sequence is already registered with the scene's manager. Duplicates are refused per
    // manager, so this one accepts it.
    EXPECT_EQ(other->AddSequence(sequence), 1);
    EXPECT_EQ(other->RemoveSequence(sequence), 1);
    EXPECT_EQ(other->RemoveSequence(sequence), 0);
    // Added again so that the manager still lists it when it is destroyed; the errors are emptied
    // first, so the comparison can be exact.
    other->AddSequence(sequence);
    TakeErrors();
    other.reset();
    EXPECT_EQ(TakeErrors(), "1 scene animation sequences still allocated\n");
    EXPECT_EQ(sequence->Play(), 1) << "the sequence lives on";
}

TEST_F(SequenceTest, RecordsKeepTheirControllersInBothForms)
{
    CRecordingSequence* sequence = MakeSequence();
    // The order matters: after reading, visibility must be controller 0 and position controller 1.
    for (const char* factory : {"animctrl_visibility", "animctrl_pos"}) {
        auto* controller = dynamic_cast<CAnimatableBase*>(m_world->Scene().CreateByFactory(factory));
        ASSERT_NE(controller, nullptr) << factory;
        sequence->AddController(controller);
    }
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        const std::string bytes = WriteRecord(*sequence, binary);
        // Each form gets a fresh reader, so nothing left from the text pass can hide a fault in
        // the binary one.
        CRecordingSequence* reader = MakeSequence();
        ASSERT_EQ(ReadRecord(*reader, bytes, binary), 1);
        ASSERT_EQ(reader->GetControllerCount(), 2);
        EXPECT_NE(dynamic_cast<CAnimationCtrlVisibility*>(reader->GetController(0)), nullptr);
        EXPECT_NE(dynamic_cast<CAnimationCtrlPosition*>(reader->GetController(1)), nullptr);
        // The back pointer must name the reader, not the sequence that was written.
        EXPECT_EQ(reader->GetController(1)->GetSequence(), reader);
        EXPECT_EQ(reader->CountControllersOfClass(reader->GetController(0)), 1);
        // Writing the copy again must give the same bytes, which covers fields that have no check
        // of their own here.
        EXPECT_EQ(WriteRecord(*reader, binary), bytes);
    }
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(SequenceTest, RecordsNamingNoControllerMakeNothing)
{
    CRecordingSequence* sequence = MakeSequence();
    const std::string head = WriteRecord(*sequence);
    // A sequence without controllers writes its count of 0 as the last zero in the text. The
    // record is cut there and each tail supplies its own count, entries and closing brace.
    const size_t count_at = head.rfind('0');
    ASSERT_NE(count_at, std::string::npos) << head;
    // In turn: a known factory that makes no controller, an unknown factory, a negative count, and
    // a number where a name belongs. All are refused with 0 and leave no controllers.
    const struct {
        const char* tail;
        const char* error;
    } kCases[] = {
        {"1 \"anim_seq_mgr\" }", "Invalid factory \"anim_seq_mgr\""},
        {"1 \"nothing\" }", "Cannot create factory object \"nothing\""},
        {"-1 }", ""},
        {"1 5 }", ""},
    };
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.tail);
        const std::string bytes = head.substr(0, count_at) + entry.tail;
        EXPECT_EQ(ReadRecord(*sequence, bytes), 0);
        EXPECT_EQ(sequence->GetControllerCount(), 0);
        const std::string errors = TakeErrors();
        // Only the beginning is compared. An empty expected text matches whatever was reported, so
        // the last two rows test the result and the count alone.
        EXPECT_EQ(errors.substr(0, std::strlen(entry.error)), entry.error);
    }
    EXPECT_EQ(Mgr()->GetSequenceCount(), 1) << "no second manager was made by the record";
}

// Hears the destroy notices of the objects it observes.
class CRemovalObserver : public CBaseObject {
public:
    int OnNotify(CCoreEvent* event) override
    {
        // Other events are ignored, and unlike the camera counter this class does not pass them to
        // its base.
        if (event->Is(CE_OBJECT_DESTROYED))
            removed.push_back(event->GetObjectPointer());
        return 1;
    }
    std::vector<void*> removed;
};

TEST_F(SequenceTest, EveryDeletedSceneObjectIsAnnouncedOnce)
{
    CRemovalObserver observer;
    auto sequence = std::make_unique<CRecordingSequence>(&m_world->Scene());
    // Kept as a CSceneObject pointer, the type it is observed under, and taken before the reset.
    // Afterwards it is only compared, never followed.
    CSceneObject* const address = sequence.get();
    ASSERT_TRUE(m_world->Scene().GetObserverMgr().AddObserver(address, &observer));
    sequence.reset();
    // Comparing with a one-element list checks both the address and that the notice came exactly
    // once.
    EXPECT_EQ(observer.removed, std::vector<void*>({address}));
    // The link goes with the object, although the observer never removed itself.
    EXPECT_EQ(m_world->Scene().GetObserverMgr().GetLinkCount(), 0u);
}

}  // namespace
}  // namespace cine_test
