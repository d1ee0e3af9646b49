/*
 * Exercises three parts of the object layer: handles that resolve by slot and serial, observer
 * links between objects, and a queue of timed events. The helper types are minimal objects whose
 * callbacks append text to a vector owned by the test. One comparison of that vector then checks
 * who was called, in which order and with which values. The handle tests instead compare exact
 * slots and serials, so the order in which objects are created and released matters there.
 */
#include "foundation/object/event_queue.h"
#include "foundation/object/obj_ref.h"
#include "foundation/object/observer_mgr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Thing {
    // The third argument is the pointer a handle resolves to, so Ref().Get() on a live Thing
    // equals the Thing's own address.
    explicit Thing(CObjRefFamily& family, uint32_t capacity = 8) : part(family, capacity, this) {}
    CObjRef Ref() const { return CObjRef(part); }
    CObjReferenceable part;
};

TEST(ObjectHandles, SlotsAndSerialsOfAFamily)
{
    CObjRefFamily family("test things");
    auto a = std::make_unique<Thing>(family);
    auto b = std::make_unique<Thing>(family);
    EXPECT_EQ(a->part.GetSlot(), 0);
    EXPECT_EQ(a->part.GetSerial(), 1u);
    EXPECT_EQ(b->part.GetSlot(), 1);
    EXPECT_EQ(b->part.GetSerial(), 2u);
    EXPECT_EQ(a->Ref().Get(), a.get());
    EXPECT_EQ(CObjRef::Get(family, 1, 2), b.get());
    EXPECT_EQ(CObjRef(&family, 0, 0).Get(), nullptr) << "serial 0 refers to nothing, even with slot 0 taken";
    EXPECT_EQ(CObjRef().Get(), nullptr);
    // Slots outside the table, here 99 with a capacity of 8 and then a negative one, must resolve
    // to null and not index the table.
    EXPECT_EQ(CObjRef::Get(family, 99, 1), nullptr);
    EXPECT_EQ(CObjRef::Get(family, -5, 1), nullptr);

    // A freed slot is reused first, with a new serial; the old handle stays dead.
    CObjRef old_a = a->Ref();
    a.reset();
    auto c = std::make_unique<Thing>(family);
    EXPECT_EQ(c->part.GetSlot(), 0);
    EXPECT_EQ(c->part.GetSerial(), 3u);
    EXPECT_EQ(old_a.Get(), nullptr);
    EXPECT_EQ(c->Ref().Get(), c.get());

    // The last release deletes the table; serials go on where they were.
    CObjRef old_b = b->Ref();
    // With a gone, b and c are the last two holders, so the second reset empties the family. Thing
    // d then starts a new table at slot 0 but gets serial 4, after 1, 2 and 3 for a, b and c. As
    // serials do not restart, a handle from the earlier table cannot match an object in the new
    // one.
    b.reset();
    c.reset();
    EXPECT_FALSE(family.HasTable());
    EXPECT_EQ(old_b.Get(), nullptr);
    Thing d(family);
    EXPECT_EQ(d.part.GetSlot(), 0);
    EXPECT_EQ(d.part.GetSerial(), 4u);
}

TEST(ObjectHandles, AFullTableGivesNoHandleAndOverwritesNothing)
{
    CObjRefFamily family("small family");
    Thing a(family, 2), b(family, 2);
    // Both slots are taken, so this one gets serial 0, the value that refers to nothing. Its
    // handle is null and the live count stays at 2.
    Thing extra(family, 2);
    EXPECT_EQ(extra.part.GetSerial(), 0u);
    EXPECT_EQ(extra.Ref().Get(), nullptr);
    EXPECT_EQ(a.Ref().Get(), &a);
    EXPECT_EQ(b.Ref().Get(), &b);
    EXPECT_EQ(family.GetLiveCount(), 2);
}

TEST(ObjectHandles, AFamilyWithAStaticMemberKeepsItsTable)
{
    static CObjRefFamily family("with static member");
    // Holds slot 0 and serial 1 until exit, so releasing `first` is not the last release. Statics
    // are destroyed in reverse order, so the family, declared before it, outlives it.
    static Thing resident(family);
    auto first = std::make_unique<Thing>(family);
    EXPECT_EQ(first->part.GetSlot(), 1);
    EXPECT_EQ(first->part.GetSerial(), 2u);
    first.reset();
    EXPECT_TRUE(family.HasTable());
}

// An event target still alive when the program's static objects are gone; the
// check runs after every static destructor (destructor functions of the program
// run last at exit).
CEventTarget* g_late_target = nullptr;
CObjRef g_late_ref;

__attribute__((destructor)) void CheckTheLateTargetAfterStaticDestruction()
{
    // Null except in the child process of the exit test below, so an ordinary run keeps its own
    // exit code.
    if (!g_late_target)
        return;
    // The handle is resolved before the delete, since afterwards it would have no live target.
    // _exit then ends the process at once and replaces the code given to std::exit: 0 if the
    // handle still resolved, 3 if not.
    const bool resolves = g_late_ref.Get() == g_late_target;
    delete g_late_target;
    _exit(resolves ? 0 : 3);
}

TEST(ObjectHandles, FamiliesOutliveTheProgramsStaticObjects)
{
    // The statement runs in a child process, so the globals stay null in the parent. std::exit(0)
    // runs the static destructors and then the check above, which decides the final exit code.
    EXPECT_EXIT(
        {
            g_late_target = new CEventTarget;
            g_late_ref = g_late_target->GetRef();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// ---- observers ----

struct Watcher : CBaseObject {
    explicit Watcher(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    // The event is ignored, which is why the tests can pass null to Notify.
    int OnNotify(CCoreEvent*) override
    {
        m_log->push_back(m_name);
        return 1;
    }
    std::vector<std::string>* m_log;
    std::string m_name;
};

struct LogCatcher : CBaseObject {
    // Each call becomes one element, so the size of `lines` counts Log calls. Text beyond 511
    // characters is cut off.
    void Log(const char* format, ...) override
    {
        char line[512];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        lines.push_back(line);
    }
    std::vector<std::string> lines;
};

TEST(Observers, LinksAreToldInOrderOnceEach)
{
    std::vector<std::string> told;
    CBaseObject subject, other;
    Watcher first(&told, "first"), second(&told, "second"), third(&told, "third");
    CObserverMgr mgr;
    EXPECT_TRUE(mgr.IsEmpty());
    EXPECT_TRUE(mgr.AddObserver(&subject, &second));
    // The same pair is refused a second time. `first` may still observe `other` as well, because
    // that is a different pair.
    EXPECT_FALSE(mgr.AddObserver(&subject, &second));
    EXPECT_TRUE(mgr.AddObserver(&subject, &first));
    EXPECT_TRUE(mgr.AddObserver(&subject, &third));
    EXPECT_TRUE(mgr.AddObserver(&other, &first));
    EXPECT_TRUE(mgr.Notify(&subject, nullptr));
    // The order is that of adding, not of the names, and `first` appears once although it also
    // observes `other`.
    EXPECT_EQ(told, (std::vector<std::string>{"second", "first", "third"}));

    EXPECT_TRUE(mgr.RemoveObserver(&subject, &first));
    EXPECT_FALSE(mgr.RemoveObserver(&subject, &first));
    told.clear();
    mgr.Notify(&subject, nullptr);
    EXPECT_EQ(told, (std::vector<std::string>{"second", "third"}));

    LogCatcher out;
    mgr.Dump(&out);
    // A heading and one line for each remaining link: four were added and one removed.
    ASSERT_EQ(out.lines.size(), 4u);
    EXPECT_EQ(out.lines[0], "CObserverMgr: 3 refs");
    // rfind with position 0 matches only at the start of the line, so whatever follows the names
    // is left unchecked.
    EXPECT_EQ(out.lines[1].rfind("subject \"CBaseObject\"::\"?\" observed by \"CBaseObject\"::\"?\"", 0), 0u);

    EXPECT_TRUE(mgr.RemoveSubject(&subject));
    EXPECT_FALSE(mgr.IsEmpty());
    EXPECT_TRUE(mgr.RemoveSubject(&other));
    EXPECT_TRUE(mgr.IsEmpty());
}

// The dump names a scene object by its scene-object name, anything else by "?".
struct Named : CBaseObject {
    const char* GetSceneObjectName() const override { return "lamp"; }
};

TEST(Observers, DumpShowsSceneObjectNames)
{
    Named subject;
    CBaseObject observer;
    CObserverMgr mgr;
    mgr.AddObserver(&subject, &observer);
    LogCatcher out;
    mgr.Dump(&out);
    ASSERT_EQ(out.lines.size(), 2u);
    EXPECT_EQ(out.lines[1].rfind("subject \"CBaseObject\"::\"lamp\" observed by \"CBaseObject\"::\"?\"", 0), 0u);
}

// An observer that unlinks a later one while being told.
struct Unlinker : Watcher {
    Unlinker(std::vector<std::string>* log, CObserverMgr* mgr, CBaseObject* subject, CBaseObject* victim)
        : Watcher(log, "unlinker"), m_mgr(mgr), m_subject(subject), m_victim(victim) {}
    int OnNotify(CCoreEvent* e) override
    {
        m_mgr->RemoveObserver(m_subject, m_victim);
        return Watcher::OnNotify(e);
    }
    CObserverMgr* m_mgr;
    CBaseObject* m_subject;
    CBaseObject* m_victim;
};

TEST(Observers, ALinkRemovedDuringNotifyIsSkipped)
{
    std::vector<std::string> told;
    CBaseObject subject;
    Watcher victim(&told, "victim");
    CObserverMgr mgr;
    Unlinker unlinker(&told, &mgr, &subject, &victim);
    // The unlinker has to be added first, so that it runs while the victim's link is still ahead
    // in the same Notify.
    mgr.AddObserver(&subject, &unlinker);
    mgr.AddObserver(&subject, &victim);
    mgr.Notify(&subject, nullptr);
    EXPECT_EQ(told, std::vector<std::string>{"unlinker"});
}

// ---- delayed events ----

struct Receiver : CEventTarget {
    Receiver(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    // Writes to the log on destruction, so the log must be declared before the receiver or
    // otherwise outlive it.
    ~Receiver() override { m_log->push_back(m_name + " destroyed"); }
    int OnEvent(int32_t kind, void* payload, float event_time, float now) override
    {
        char line[128];
        // The first payload byte is read without a null check. Events posted with a null payload
        // are expected to arrive with a readable 0 there.
        snprintf(line, sizeof(line), "%s kind %d at %g (now %g) payload %d", m_name.c_str(), kind, event_time, now,
                 static_cast<uint8_t*>(payload)[0]);
        m_log->push_back(line);
        if (m_repost_queue) {
            CEventQueue* queue = m_repost_queue;
            // Cleared before posting so that this happens once. The event posted to `this` below
            // has the same time and is delivered in the same Update, where it would otherwise
            // repost again without end.
            m_repost_queue = nullptr;
            for (int i = 0; i < 200; ++i) // grows the vector while the event is delivered
                queue->Post(event_time + 10.0f + float(i), 99, nullptr, nullptr, 0);
            queue->Post(event_time, kind + 1, this, nullptr, 0);
        }
        return 1;
    }
    std::vector<std::string>* m_log;
    std::string m_name;
    CEventQueue* m_repost_queue = nullptr;
};

TEST(EventQueue, DeliversInTimeOrderUpToTheGivenTime)
{
    std::vector<std::string> log;
    Receiver r(&log, "r");
    CEventQueue queue;
    uint8_t payload[32] = {7};
    const float times[] = {5, 1, 3, 2, 3, 8, 0.5f};
    // The kind is ten times the time, so a log line identifies its event: 0.5 gives 5 and 8 gives
    // 80. The two events at 3 log the same text, so their relative order does not show.
    for (float t : times)
        EXPECT_TRUE(queue.Post(t, int32_t(t * 10), &r, t == 2 ? payload : nullptr, 0));
    queue.Update(3); // equal times are due
    EXPECT_EQ(log, (std::vector<std::string>{
                       "r kind 5 at 0.5 (now 3) payload 0", "r kind 10 at 1 (now 3) payload 0",
                       "r kind 20 at 2 (now 3) payload 7", "r kind 30 at 3 (now 3) payload 0",
                       "r kind 30 at 3 (now 3) payload 0"}));
    EXPECT_EQ(queue.GetCount(), 2u);
    log.clear();
    queue.Flush(4); // future events too, with the given time
    EXPECT_EQ(log, (std::vector<std::string>{"r kind 50 at 5 (now 4) payload 0", "r kind 80 at 8 (now 4) payload 0"}));
    queue.Post(1, 1, &r, nullptr, 0);
    queue.Clear();
    queue.Flush(10);
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST(EventQueue, ManyEventsComeOutSorted)
{
    CEventQueue queue;
    std::vector<float> seen;
    struct Recorder : CEventTarget {
        std::vector<float>* seen;
        int OnEvent(int32_t, void*, float t, float) override
        {
            seen->push_back(t);
            return 0;
        }
    } rec;
    rec.seen = &seen;
    uint32_t x = 12345;
    for (int i = 0; i < 1000; ++i) {
        // A fixed seed and wrapping unsigned arithmetic give the same sequence on each run. The
        // times fall in 0 to 99, so 1000 events must include many equal ones.
        x = x * 1103515245u + 12345u;
        queue.Post(float((x >> 16) % 100), 0, &rec, nullptr, 0);
    }
    queue.Update(1000);
    ASSERT_EQ(seen.size(), 1000u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(EventQueue, MaximumDestroyedTargetsAndDestroyFlag)
{
    std::vector<std::string> log;
    CEventQueue queue(2);
    Receiver stays(&log, "stays");
    auto gone = new Receiver(&log, "gone");
    auto doomed = new Receiver(&log, "doomed");
    EXPECT_TRUE(queue.Post(1, 1, gone, nullptr, 0));
    EXPECT_TRUE(queue.Post(2, 2, &stays, nullptr, 0));
    EXPECT_FALSE(queue.Post(3, 3, &stays, nullptr, 0)) << "the maximum is reached";
    // Its event is still queued. Update(1) must discard it without a call, which frees a place
    // under the maximum of 2 for the next post.
    delete gone;
    queue.Update(1);
    EXPECT_EQ(queue.GetCount(), 1u) << "the event of the destroyed target was dropped";
    // With this flag the queue deletes the target after delivery, so the target must come from new
    // and the test must not delete it. `stays` is a local and is posted without the flag.
    EXPECT_TRUE(queue.Post(3, 3, doomed, nullptr, CEventQueue::kDestroyTarget));
    queue.Update(3);
    EXPECT_EQ(log, (std::vector<std::string>{"gone destroyed", "stays kind 2 at 2 (now 3) payload 0",
                                             "doomed kind 3 at 3 (now 3) payload 0", "doomed destroyed"}));
}

TEST(EventQueue, ATargetMayPostWhileItRuns)
{
    std::vector<std::string> log;
    CEventQueue queue;
    Receiver r(&log, "r");
    r.m_repost_queue = &queue;
    queue.Post(1, 1, &r, nullptr, 0);
    queue.Post(2, 5, &r, nullptr, 0);
    queue.Update(2);
    // Kind 2 is posted at time 1 during delivery and still comes before kind 5 at time 2. The 200
    // fillers lie at times 11 to 210 and remain queued.
    EXPECT_EQ(log, (std::vector<std::string>{"r kind 1 at 1 (now 2) payload 0", "r kind 2 at 1 (now 2) payload 0",
                                             "r kind 5 at 2 (now 2) payload 0"}));
    EXPECT_EQ(queue.GetCount(), 200u);
}

TEST(EventQueue, AnUnorderedTimeStopsUpdate)
{
    std::vector<std::string> log;
    Receiver r(&log, "r");
    CEventQueue queue;
    queue.Post(1, 1, &r, nullptr, 0);
    // Ordered comparisons with NaN are false, so the event at time 1 must not count as due.
    queue.Update(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(log.empty());
}

} // namespace
