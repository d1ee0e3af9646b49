// The motion mixer with adaptors that record what the mixer asks of them: the
// order of an adaptor's calls and events, the timing of starts, fades and
// ends (one table), cuts during a fade-in, dropped pending motions, a full
// channel, the frozen and the empty queue, the channel records by path, and
// adaptors that queue and clear from their events.
#include "anim/anim_adaptor.h"
#include "anim/motion_mixer.h"
#include "foundation/ntuple/ntuple.h"
#include "meta_sequencer_fixture.h"
#include "support/core/dotted_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace anim_test {
namespace {

// An adaptor of a fixed duration that writes every call into a shared log.
class CRecordingAdaptor : public CAnimAdaptor {
public:
    CRecordingAdaptor(std::vector<std::string>* log, std::string name, float duration)
        : m_log(log), m_name(std::move(name)), m_duration(duration)
    {
    }
    ~CRecordingAdaptor() override { Note("deleted"); }

    float GetDuration() override { return m_duration; }
    void SetWeight(float weight) override
    {
        m_weight = weight;
        Note("weight");
    }
    int SetSpeed(float speed) override
    {
        m_speed = speed;
        Note("speed");
        return 1;
    }
    void OnMotionEvent(const CMotionMixer::t_motion_event* event) override
    {
        Note("event " + std::to_string(event->code) + " cookie " + std::to_string(event->cookie));
        if (m_on_event)
            m_on_event(event->code);
    }
    float GetPeriod() override { return m_period; }
    int GetOnTimeCount() override { return m_period > 0.0f ? 1 : 0; }
    int FireCommands(float, float) override
    {
        Note("commands");
        return 1;
    }
    int Start(float, int priority) override
    {
        Note("start " + std::to_string(priority));
        return 1;
    }
    int Stop() override
    {
        Note("stop");
        return 1;
    }
    int SetBoneWeights(const float*) override
    {
        Note("bone weights");
        return 1;
    }
    int SetBoneWeightStrength(float) override
    {
        Note("strength");
        return 1;
    }
    int FireOnTime(float to, float from) override
    {
        Note("on time " + std::to_string(from) + " " + std::to_string(to));
        return 1;
    }

    float m_weight = -1.0f;
    float m_speed = 0.0f;
    float m_period = -1.0f;
    std::function<void(int code)> m_on_event;  // what the owner does on an event

private:
    void Note(const std::string& what) { m_log->push_back(m_name + ": " + what); }

    std::vector<std::string>* m_log;
    std::string m_name;
    float m_duration;
};

class MotionMixerTest : public MetaSequencerTest {
protected:
    CRecordingAdaptor* Queue(const char* name, float duration, CMotionMixer::t_motion_params params = {},
                             int channel = 0)
    {
        auto* adaptor = new CRecordingAdaptor(&m_log, name, duration);
        if (!m_mixer.Enqueue(channel, adaptor, params)) {
            delete adaptor;
            return nullptr;
        }
        return adaptor;
    }
    static CMotionMixer::t_motion_params Fades(float fade_in, float fade_out, int repeat = 1)
    {
        CMotionMixer::t_motion_params params;
        params.fade_in = fade_in;
        params.fade_out = fade_out;
        params.repeat_count = repeat;
        return params;
    }
    // The entry of the channel's n-th motion in queue order, or null.
    const CMotionMixer::t_motion* Entry(int n, int channel = 0)
    {
        for (const CMotionMixer::t_motion* entry = m_mixer.GetQueueHead(); entry; entry = entry->next)
            if (entry->channel == channel && n-- == 0)
                return entry;
        return nullptr;
    }
    std::vector<std::string> TakeLog() { return std::exchange(m_log, {}); }

    std::vector<std::string> m_log;
    CMotionMixer m_mixer;
};

TEST_F(MotionMixerTest, AnAdaptorSeesItsLifeInOrder)
{
    CMotionMixer::t_motion_params params = Fades(0.5f, 0.5f);
    params.cookie = 7;
    params.speed = 1.5f;
    auto* a = new CRecordingAdaptor(&m_log, "a", 2.0f);
    a->m_period = 1.0f;  // timed events
    ASSERT_TRUE(m_mixer.Enqueue(2, a, params));
    EXPECT_TRUE(TakeLog().empty());
    m_mixer.Update(0.0f, 0.125f);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a: start 64", "a: speed", "a: event 0 cookie 7",
                                                   "a: on time 0.000000 0.125000", "a: weight", "a: bone weights",
                                                   "a: strength", "a: commands"}));
    EXPECT_FLOAT_EQ(a->m_speed, 1.5f);
    EXPECT_FLOAT_EQ(a->m_weight, 0.15625f);  // the smoothstep of a quarter of the fade-in
    m_mixer.Update(0.0f, 1.125f);        // 1.25: full weight
    EXPECT_FLOAT_EQ(a->m_weight, 1.0f);
    TakeLog();
    m_mixer.Update(0.0f, 0.5f);  // 1.75: fading out
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a: on time 1.250000 1.750000", "a: event 1 cookie 7", "a: weight",
                                                   "a: bone weights", "a: strength", "a: commands"}));
    EXPECT_FLOAT_EQ(a->m_weight, 0.5f);  // the smoothstep of 0.5
    m_mixer.Update(0.0f, 0.25f);          // 2.0: the end
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a: event 2 cookie 7", "a: stop", "a: deleted"}));
    EXPECT_EQ(m_mixer.GetQueueHead(), nullptr);
    EXPECT_EQ(m_mixer.GetChannel(2).num_queued_anims, 0u);
}

TEST_F(MotionMixerTest, StartsFadesAndEndsFollowTheChannelClock)
{
    struct t_case {
        const char* what;
        float duration;
        int repeat;
        float fade_in, fade_out;
        float rate;
        uint32_t cw;
        float expected_end, expected_fade_in, expected_fade_out;
        int expected_updates;  // updates of 0.5 s until the motion is gone (-1: still there after 20)
    } const cases[] = {
        {"three passes of 2 s", 2.0f, 3, 0.2f, 0.2f, 1.0f, 0, 6.0f, 0.2f, 0.2f, 12},
        {"fades longer than the motion", 1.0f, 1, 1.0f, 1.0f, 1.0f, 0, 1.0f, 0.25f, 0.25f, 2},
        {"half rate", 1.0f, 1, 0.2f, 0.2f, 0.5f, 0, 1.0f, 0.2f, 0.2f, 4},
        {"frozen clock", 1.0f, 1, 0.2f, 0.2f, 1.0f, 1, 1.0f, 0.2f, 0.2f, -1},
    };
    for (const t_case& c : cases) {
        CMotionMixer mixer;
        mixer.GetChannel(0).playback_rate = c.rate;
        mixer.GetChannel(0).cw = c.cw;
        auto* adaptor = new CRecordingAdaptor(&m_log, "m", c.duration);
        ASSERT_TRUE(mixer.Enqueue(0, adaptor, Fades(c.fade_in, c.fade_out, c.repeat)));
        const CMotionMixer::t_motion* entry = mixer.GetQueueHead();
        EXPECT_FLOAT_EQ(entry->end, c.expected_end) << c.what;
        EXPECT_FLOAT_EQ(entry->fade_in, c.expected_fade_in) << c.what;
        EXPECT_FLOAT_EQ(entry->fade_out, c.expected_fade_out) << c.what;
        int updates = 0;
        while (mixer.GetQueueHead() && updates < 20) {
            mixer.Update(0.0f, 0.5f);
            ++updates;
        }
        EXPECT_EQ(mixer.GetQueueHead() ? -1 : updates, c.expected_updates) << c.what;
        if (c.cw) {
            // Started at the first update, but no fade moves on.
            EXPECT_EQ(entry->flags & CMotionMixer::t_motion::STARTED, CMotionMixer::t_motion::STARTED);
            EXPECT_FLOAT_EQ(entry->blend, 0.0f);
            EXPECT_FLOAT_EQ(mixer.GetChannel(0).t_current, 0.0f);
        }
        m_log.clear();
    }
}

TEST_F(MotionMixerTest, ACutDuringAFadeInFadesOutFromTheWeightReached)
{
    Queue("a", 5.0f, Fades(0.5f, 0.2f));
    m_mixer.Update(0.0f, 0.0f);  // a starts
    m_mixer.Update(0.0f, 0.2f);  // 40 % into its fade-in
    CMotionMixer::t_motion* a = const_cast<CMotionMixer::t_motion*>(Entry(0));
    EXPECT_FLOAT_EQ(a->blend, 0.4f);
    TakeLog();
    Queue("b", 5.0f, Fades(0.3f, 0.2f));
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a: event 1 cookie 0"}));
    EXPECT_FLOAT_EQ(a->end, 0.5f);
    EXPECT_FLOAT_EQ(a->fade_out, 0.3f + 0.3f * 0.6f / 0.40001f);
    EXPECT_NEAR(m_mixer.GetBlendFactor(0.2f, a), 0.4f, 1e-4f);
    EXPECT_NEAR(m_mixer.GetBlendFactor(0.35f, a), 0.2f, 1e-4f);
    // The cut's event is not sent again when the fade-out shows in the next update.
    m_mixer.Update(0.0f, 0.1f);
    for (const std::string& line : TakeLog())
        EXPECT_NE(line, "a: event 1 cookie 0");
    EXPECT_EQ(Entry(0)->adaptor->GetDuration(), 5.0f);
}

TEST_F(MotionMixerTest, ANewerMotionDropsTheChannelsPendingOnes)
{
    Queue("b", 1.0f);
    Queue("c", 1.0f);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"b: event 2 cookie 0", "b: deleted"}));
    EXPECT_EQ(m_mixer.GetChannel(0).num_queued_anims, 1u);
    m_mixer.Update(0.0f, 0.1f);
    EXPECT_EQ(TakeLog().front(), "c: start 0");
    // Another channel's queue is left alone, and channels list their entries in queue order.
    Queue("d", 1.0f, {}, 1);
    Queue("e", 1.0f, {}, 0);
    // A channel's first entry goes to the head, a later one after its channel's last: d, c, e.
    EXPECT_EQ(m_mixer.GetQueueHead(), Entry(0, 1));
    EXPECT_EQ(m_mixer.GetQueueHead()->next, Entry(0));
    EXPECT_EQ(Entry(0)->next, Entry(1));
    EXPECT_EQ(m_mixer.GetChannel(1).num_queued_anims, 1u);
}

TEST_F(MotionMixerTest, TheThirtySecondMotionOfAChannelIsRefused)
{
    // Each newer motion fades the running ones out over 50 s, so all stay queued.
    CMotionMixer::t_motion_params params = Fades(50.0f, 0.0f);
    for (int i = 0; i < 31; ++i) {
        ASSERT_TRUE(Queue("m", 1000.0f, params)) << i;
        m_mixer.Update(0.0f, 0.01f);  // started, so the next one does not drop it
    }
    TakeLines();
    EXPECT_EQ(Queue("m", 1000.0f, params), nullptr);
    EXPECT_NE(TakeLines().find("CMotionMixer: queue#0 full !"), std::string::npos);
    EXPECT_EQ(m_mixer.GetChannel(0).num_queued_anims, 31u);
    EXPECT_EQ(Queue("m", 1000.0f, params, 8), nullptr);  // no such channel
    EXPECT_NE(TakeLines().find("CMotionMixer: no queue#8"), std::string::npos);
    m_mixer.Update(0.0f, 0.01f);
    EXPECT_EQ(TakeLines().find("MAX_QUEUED_MOTIONS"), std::string::npos);
}

TEST_F(MotionMixerTest, AnEmptyQueueAndAMixerWithoutSequencerKeepTheirState)
{
    m_mixer.Update(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(m_mixer.GetChannel(0).t_current, 0.0f);
    Queue("a", 1.0f);
    m_mixer.ClearQueues();  // no sequencer: nothing happens
    EXPECT_NE(m_mixer.GetQueueHead(), nullptr);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(MotionMixerTest, EntriesComeFromOnePoolThatGoesWithTheLastMixer)
{
    {
        CMotionMixer other;
        Queue("a", 1.0f);
        other.Enqueue(0, new CRecordingAdaptor(&m_log, "b", 1.0f), {});
        EXPECT_EQ(CMotionMixer::GetLiveEntryCount(), 2);
    }
    EXPECT_EQ(CMotionMixer::GetLiveEntryCount(), 1);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"b: event 2 cookie 0", "b: deleted"}));
}

// An owner that answers the mixer's events by queueing and clearing: the calls wait until the mixer
// is done with its queue, and then run in the order they were made.
TEST_F(MotionMixerTest, QueueingAndClearingFromEventsRunWhenTheMixerIsDone)
{
    auto sequencer = MakeSequencer(ThreeBones());
    ASSERT_TRUE(sequencer);
    m_mixer.SetSequencer(sequencer.get());

    // Cleared as it starts: the update finishes its work on "a" before the queue goes.
    CRecordingAdaptor* a = Queue("a", 1.0f);
    a->m_on_event = [this](int code) {
        if (code == CMotionMixer::t_motion_event::kStarted)
            m_mixer.ClearQueues();
    };
    m_mixer.Update(0.0f, 0.1f);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a: start 0", "a: speed", "a: event 0 cookie 0", "a: weight",
                                                   "a: bone weights", "a: strength", "a: commands",
                                                   "a: event 2 cookie 0", "a: stop", "a: deleted"}));
    EXPECT_EQ(m_mixer.GetQueueHead(), nullptr);

    // Followed up as it ends: the follower is queued after the update and starts in the next one.
    CRecordingAdaptor* b = Queue("b", 0.5f, Fades(0.1f, 0.1f));
    CRecordingAdaptor* c = nullptr;
    b->m_on_event = [this, &c](int code) {
        if (code == CMotionMixer::t_motion_event::kRemoved)
            c = Queue("c", 1.0f);
    };
    m_mixer.Update(0.0f, 0.1f);
    TakeLog();
    m_mixer.Update(0.0f, 1.0f);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"b: event 2 cookie 0", "b: stop", "b: deleted"}));
    ASSERT_NE(Entry(0), nullptr);
    EXPECT_FALSE(Entry(0)->flags & CMotionMixer::t_motion::STARTED);
    m_mixer.Update(0.0f, 0.1f);
    EXPECT_EQ(TakeLog().front(), "c: start 0");

    // A clear whose removals queue a new motion and clear again: the new motion outlives the clear
    // that removed the old one, and the second clear removes it in its turn.
    ASSERT_NE(c, nullptr);
    int clears = 0;
    c->m_on_event = [this, &clears](int code) {
        if (code != CMotionMixer::t_motion_event::kRemoved)
            return;
        Queue("d", 1.0f);
        if (++clears == 1)
            m_mixer.ClearQueues();
    };
    m_mixer.ClearQueues();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"c: event 2 cookie 0", "c: stop", "c: deleted",
                                                   "d: event 2 cookie 0", "d: deleted"}));
    EXPECT_EQ(m_mixer.GetQueueHead(), nullptr);
    EXPECT_EQ(m_mixer.GetChannel(0).num_queued_anims, 0u);
}

TEST_F(MotionMixerTest, ChannelRecordsAreReachedByPath)
{
    m_mixer.GetChannel(3).t_current = 2.5f;
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    float out = 0.0f;
    ASSERT_TRUE(m_core->ReadCVarValue(*CDottedPath("queue.3.t_current"), value, &m_mixer));
    ASSERT_TRUE(value.GetFloat(0, &out));
    EXPECT_FLOAT_EQ(out, 2.5f);
    value.SetFloat(0, 0.5f);
    ASSERT_TRUE(m_core->WriteCVarValue(*CDottedPath("queue.3.playback_rate"), value, &m_mixer));
    EXPECT_FLOAT_EQ(m_mixer.GetChannel(3).playback_rate, 0.5f);
    EXPECT_FALSE(m_core->WriteCVarValue(*CDottedPath("queue.3.t_current"), value, &m_mixer));  // read only
    EXPECT_FALSE(m_core->ReadCVarValue(*CDottedPath("queue.8.t_current"), value, &m_mixer));
    TakeLines();
}

} // namespace
} // namespace anim_test
