// Posted events of 1,000 game objects: every frame each object posts 8
// events and then processes them (delivered through OnEvent in posting
// order). BM_PostedEvents uses the game objects' own pooled lists;
// BM_DequePeer, the peer, queues the same records in a std::deque per object
// and delivers them through the same OnEvent. items_per_second counts events;
// allocs_per_frame counts allocation calls per frame after a warm-up frame
// (the pool makes none).
#include "foundation/kernel/kernel.h"
#include "foundation/memory/malloc_wrap.h"
#include "gameobjects/object/game_object.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr int kObjects = 1000;
constexpr int kEventsPerObject = 8;
constexpr int32_t kPlainEvent = 40;  // a kind the game object does not consume

struct t_objects {
    t_objects()
    {
        KernelStartup();
        for (int i = 0; i < kObjects; ++i)
            objects.push_back(std::make_unique<CGameObject>(nullptr, nullptr));
    }
    std::vector<std::unique_ptr<CGameObject>> objects;
};

t_objects& Objects()
{
    static t_objects& objects = *new t_objects;
    return objects;
}

CGameObjectEvent PlainEvent(int i)
{
    CGameObjectEvent event;
    event.type = kPlainEvent;
    event.time = float(i);
    return event;
}

template <typename TFrame>
void RunFrames(benchmark::State& state, TFrame frame)
{
    frame();  // warm-up: pools and queues reach their size
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint32_t before = GetAllocCallCount();
        frame();
        allocs += GetAllocCallCount() - before;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects * kEventsPerObject);
    state.counters["allocs_per_frame"] = benchmark::Counter(double(allocs) / double(state.iterations()));
}

void BM_PostedEvents(benchmark::State& state)
{
    auto& objects = Objects().objects;
    RunFrames(state, [&] {
        for (auto& object : objects) {
            for (int i = 0; i < kEventsPerObject; ++i)
                object->PostEvent(PlainEvent(i));
            object->ProcessPostedEvents();
        }
    });
}
BENCHMARK(BM_PostedEvents);

void BM_DequePeer(benchmark::State& state)
{
    auto& objects = Objects().objects;
    std::vector<std::deque<CGameObjectEvent>> queues(objects.size());
    RunFrames(state, [&] {
        for (size_t n = 0; n < objects.size(); ++n) {
            std::deque<CGameObjectEvent>& queue = queues[n];
            for (int i = 0; i < kEventsPerObject; ++i)
                queue.push_back(PlainEvent(i));
            while (!queue.empty()) {
                objects[n]->OnEvent(queue.front());
                queue.pop_front();
            }
        }
    });
}
BENCHMARK(BM_DequePeer);

}  // namespace
