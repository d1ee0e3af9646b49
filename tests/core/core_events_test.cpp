// Core events, masked notifications and the factory map of the core.
#include "core_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace core_test {
namespace {

// Counts the events it receives by table row and runs a hook on each.
class CListener : public CBaseObject {
public:
    // The loop asks about the whole event table, so an event that matched two rows would show up
    // in both counters while m_total grows by one. The counters change before the hook runs, so a
    // hook that removes or deletes listeners cannot lose the count.
    int OnNotify(CCoreEvent* event) override
    {
        for (int id = 0; id < CE_COUNT; ++id)
            m_received[id] += event->Is(ECoreEventId(id));
        ++m_total;
        if (m_hook)
            m_hook(event);
        return 0;
    }
    int m_received[CE_COUNT] = {};
    int m_total = 0;
    std::function<void(CCoreEvent*)> m_hook;
};

TEST(CoreEvent, PacksTheIdentifierAndKeepsAFullPayload)
{
    uint8_t payload[CCoreEvent::kMaxPayload];
    // The bytes run from 1 to 64, all different and none zero, so a shifted, shortened or
    // zero-filled copy fails the memcmp below.
    for (int i = 0; i < CCoreEvent::kMaxPayload; ++i)
        payload[i] = uint8_t(i + 1);
    CCoreEvent event(CE_SCENE_QUERY_EVENT, payload, sizeof(payload));
    EXPECT_EQ(event.m_length, 64);
    EXPECT_EQ(memcmp(event.m_payload, payload, sizeof(payload)), 0);
    // The first four identifier bytes are 5f f0 0a f2; with byte 0 in the lowest bits they pack to
    // 0xf20af05f. The next four pack into m_code1 the same way.
    EXPECT_EQ(event.m_code0, 0xf20af05fu) << "byte 0 lowest";
    EXPECT_EQ(event.m_code1, 0xfaec6077u);
    EXPECT_TRUE(event.Is(CE_SCENE_QUERY_EVENT));
    EXPECT_FALSE(event.Is(CE_GAME_RULE_EVENT));

    // Here the event is built from eight raw identifier bytes instead of a table row. They pack to
    // 0x0feac116 and 0x1aecec1e, which must match the row that Is looks up.
    const uint8_t surface[8] = {0x16, 0xc1, 0xea, 0x0f, 0x1e, 0xec, 0xec, 0x1a};
    EXPECT_TRUE(CCoreEvent(surface).Is(CE_RENDER_SURFACE));
    EXPECT_STREQ(CoreEventName(CE_RENDER_SURFACE), "RenderSurface");

    CListener object;
    // The payload is the pointer value itself, so the event gets the address of this variable and
    // the size of a pointer, not the object's bytes.
    CBaseObject* address = &object;
    CCoreEvent destroyed(CE_OBJECT_DESTROYED, &address, sizeof(address));
    EXPECT_EQ(destroyed.GetObjectPointer(), &object);
}

class CoreEventTest : public CoreTest {};

TEST_F(CoreEventTest, PostReachesEachListenerOnceAndTheCoreRepostsWhatItGets)
{
    CListener a, b;
    EXPECT_EQ(m_engine->AddEventListener(&a), 1);
    // A second registration returns 0 and must not add a second entry; the count of exactly 1
    // after the post below proves it.
    EXPECT_EQ(m_engine->AddEventListener(&a), 0);
    EXPECT_EQ(m_engine->AddEventListener(&b), 1);
    EXPECT_EQ(m_engine->AddEventListener(m_engine.get()), 0) << "the core re-posts: it never listens to itself";

    CCoreEvent ready(CE_DEVICE_READY);
    EXPECT_EQ(m_engine->PostEvent(&ready), 1);
    EXPECT_EQ(a.m_received[CE_DEVICE_READY], 1);
    EXPECT_EQ(b.m_received[CE_DEVICE_READY], 1);
    // Notifying the core posts the event on to its listeners, which takes a from 1 to 2. A core
    // registered with itself would therefore re-enter its own post without end.
    m_engine->OnNotify(&ready);
    EXPECT_EQ(a.m_received[CE_DEVICE_READY], 2);

    // The notification is passed as a pointer to an int code. Codes 2 and 3 return 1, and between
    // them they give one lost and one reset event.
    int code = 1;
    EXPECT_EQ(m_engine->OnDeviceNotify(&code), 0);
    EXPECT_EQ(a.m_total, 2) << "code 1 posts nothing";
    code = 2;
    EXPECT_EQ(m_engine->OnDeviceNotify(&code), 1);
    code = 3;
    EXPECT_EQ(m_engine->OnDeviceNotify(&code), 1);
    EXPECT_EQ(a.m_received[CE_DEVICE_LOST], 1);
    EXPECT_EQ(a.m_received[CE_DEVICE_RESET], 1);

    // The scene only has to be some base object here; the listener that proves the change event is
    // b.
    CListener scene;
    m_engine->SetScene(&scene);
    EXPECT_EQ(m_engine->GetScene(), &scene);
    EXPECT_EQ(b.m_received[CE_SCENE_CHANGED], 1);

    EXPECT_EQ(m_engine->RemoveEventListener(&a), 1);
    EXPECT_EQ(m_engine->RemoveEventListener(&a), 0);
    m_engine->PostEvent(&ready);
    EXPECT_EQ(a.m_received[CE_DEVICE_READY], 2);
    // The listeners are locals and die before TearDown destroys the core, so b is taken out while
    // it still exists.
    m_engine->RemoveEventListener(&b);
}

TEST_F(CoreEventTest, ListenersComingAndGoingDuringAPost)
{
    // The registry visits by address: sorted, the roles follow that order.
    std::vector<std::unique_ptr<CListener>> owned;
    for (int i = 0; i < 5; ++i)
        owned.push_back(std::make_unique<CListener>());
    // Heap addresses come in no fixed order. Sorting the pointers makes owned[0] the first visited
    // and owned[4] the last, so each role below meets the post at a known point.
    std::sort(owned.begin(), owned.end());
    CListener& leaver = *owned[0];
    CListener& remover = *owned[1];
    CListener& removed = *owned[2];
    CListener& destroyer = *owned[3];
    // This refers to the owning pointer, not to the listener, so the hook can reset it and later
    // see that it is empty.
    std::unique_ptr<CListener>& destroyed = owned[4];
    // This one lives on the stack, so its address may fall before or after the others; the
    // expected counts hold in both cases.
    CListener added;
    for (auto& listener : owned)
        m_engine->AddEventListener(listener.get());
    leaver.m_hook = [&](CCoreEvent*) { m_engine->RemoveEventListener(&leaver); };
    remover.m_hook = [&](CCoreEvent*) { m_engine->RemoveEventListener(&removed); };
    // In the first post this deletes a listener whose turn has not come yet. If the walk still
    // held its address, it would call into freed memory.
    destroyer.m_hook = [&](CCoreEvent*) {
        if (destroyed) {
            m_engine->RemoveEventListener(destroyed.get());
            destroyed.reset();
        }
        // This runs in both posts; in the second one the listener is already registered, so the
        // call adds nothing.
        m_engine->AddEventListener(&added);
    };

    CCoreEvent event(CE_LOADING_PROGRESS);
    m_engine->PostEvent(&event);
    EXPECT_EQ(leaver.m_total, 1);
    EXPECT_EQ(remover.m_total, 1);
    EXPECT_EQ(removed.m_total, 0) << "removed before its turn";
    EXPECT_EQ(destroyer.m_total, 1);
    EXPECT_EQ(added.m_total, 0) << "registered after the post began";

    // The second post shows the lasting state: the leaver stays at 1, the remover reaches 2, and
    // the listener added during the first post gets its first event.
    m_engine->PostEvent(&event);
    EXPECT_EQ(leaver.m_total, 1);
    EXPECT_EQ(remover.m_total, 2);
    EXPECT_EQ(added.m_total, 1);
    // Only these three are still registered; the other three went during the first post.
    for (CListener* listener : {&remover, &destroyer, &added})
        m_engine->RemoveEventListener(listener);
}

// Records the values it is notified of and runs a hook.
class CMasked : public CMaskedListener {
public:
    explicit CMasked(uint32_t mask) { m_notify_mask = mask; }
    void OnMaskedNotify(uint32_t value) override
    {
        m_values.push_back(value);
        if (m_hook)
            m_hook();
    }
    std::vector<uint32_t> m_values;
    std::function<void()> m_hook;
};

TEST_F(CoreEventTest, MaskedNotificationsSurviveRemovalsDuringTheWalk)
{
    // The masks are chosen so that bit 1 selects one, gone and both, and bit 2 selects both and
    // two.
    CMasked none(0), one(1), both(3), two(2);
    // It is on the heap so that the hook can delete it during the walk. It is registered right
    // after "one", which makes it the next node.
    auto* gone = new CMasked(1);
    for (CMasked* listener : {&none, &one, gone, &both, &two})
        EXPECT_EQ(m_engine->AddMaskedListener(listener), 1);

    // "one" removes itself (the node under the cursor), then the node after it.
    one.m_hook = [&] {
        m_engine->RemoveMaskedListener(&one);
        delete gone;  // a destroyed listener leaves the list itself
        gone = nullptr;
    };
    // With mask 1 the walk skips none (0 & 1 = 0), notifies one, whose hook takes out two nodes,
    // and must still reach both (3 & 1 = 1). It then passes over two (2 & 1 = 0).
    m_engine->NotifyMasked(1, 10);
    EXPECT_TRUE(none.m_values.empty()) << "a mask of 0 is never notified";
    EXPECT_EQ(one.m_values, std::vector<uint32_t>({10}));
    EXPECT_EQ(both.m_values, std::vector<uint32_t>({10}));
    EXPECT_TRUE(two.m_values.empty());
    // Removal sets the node pointer back to null, the sign that the listener is in no list.
    EXPECT_EQ(one.m_masked_node, nullptr);

    // Without this, the notification with mask 1 further down would make the listener remove
    // itself again.
    one.m_hook = nullptr;
    EXPECT_EQ(m_engine->AddMaskedListener(&one), 1) << "a removed listener can register again";
    m_engine->NotifyMasked(2, 20);
    EXPECT_EQ(both.m_values, std::vector<uint32_t>({10, 20}));
    EXPECT_EQ(two.m_values, std::vector<uint32_t>({20}));
    m_engine->NotifyMasked(1, 30);
    EXPECT_EQ(one.m_values, std::vector<uint32_t>({10, 30}));
}

// Makes plain base objects that know their factory.
class CTestFactory : public CFactory {
public:
    explicit CTestFactory(const char* name) { SetName(name); }
    CFactoryObject* Create() override
    {
        auto* object = new CBaseObject;
        // The object must be told its factory here; GetFactory and GetFactoryName in the test
        // below rely on it.
        object->SetFactory(this);
        return object;
    }
};

TEST_F(CoreTest, FactoriesByNameInByteOrder)
{
    // The core deletes the factories that stay registered, so this one is on the heap. The second
    // is refused and never owned, so it can live on the stack.
    auto* first = new CTestFactory("a");
    CTestFactory second("a");
    EXPECT_EQ(m_engine->RegisterFactory(first), 1);
    EXPECT_EQ(m_engine->RegisterFactory(&second), 0);
    // Both factories are named "a", so removal has to compare the pointer and not just the name;
    // otherwise this would throw out the first one.
    EXPECT_EQ(m_engine->UnregisterFactory(&second), 0) << "the refused one removes nothing";
    EXPECT_EQ(m_engine->RegisterFactory(new CTestFactory("B")), 1);

    // The caller owns the created object. It is destroyed at the end of the test body, before
    // TearDown deletes the core and with it the factory.
    std::unique_ptr<CFactoryObject> made(m_engine->CreateObject("a"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetFactory(), first);
    EXPECT_STREQ(made->GetFactoryName(), "a");

    // Earlier lines are dropped so that the empty result below speaks only for the two failed
    // creations.
    TakeLines();
    EXPECT_EQ(m_engine->CreateObject("A"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(m_engine->CreateObject(nullptr), nullptr);
    EXPECT_EQ(TakeLines(), "") << "an unknown name gives no message";

    // The list is appended to, not replaced, so "kept" stays in front. "B" (0x42) sorts before "a"
    // (0x61) in byte order.
    std::vector<std::string> names{"kept"};
    EXPECT_EQ(m_engine->ListFactories(names), 1);
    EXPECT_EQ(names, std::vector<std::string>({"kept", "B", "a"}));

    auto* extra = new CTestFactory("extra");
    EXPECT_EQ(m_engine->RegisterFactory(extra), 1);
    EXPECT_EQ(m_engine->UnregisterFactory(extra), 1);
    EXPECT_EQ(m_engine->GetFactoryCount(), 2);
    delete extra;  // unregistering hands the factory back; the core deletes the rest
}

TEST_F(CoreTest, StacksAndTheirEmptyPops)
{
    CBaseObject server, first, second;
    EXPECT_EQ(m_engine->PopServer(), 0);
    EXPECT_EQ(m_engine->PopGame(), 0);
    EXPECT_EQ(m_engine->GetServer(), nullptr);
    m_engine->PushServer(&server);
    m_engine->PushGame(&first);
    // The last game pushed is the current one; popping it brings back the one below.
    m_engine->PushGame(&second);
    EXPECT_EQ(m_engine->GetServer(), &server);
    EXPECT_EQ(m_engine->GetCurrentGame(), &second);
    EXPECT_EQ(m_engine->PopGame(), 1);
    EXPECT_EQ(m_engine->GetGame(), &first);
}

} // namespace
} // namespace core_test
