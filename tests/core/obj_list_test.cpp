// Object lists and their pool, and the core's pool of temporary lists.
#include "core_fixture.h"

#include "core/lists/obj_list.h"

namespace core_test {
namespace {

// Walks a list from First through Next until null and returns the objects in order, which the
// tests use to compare contents. Next takes no argument, so the position is kept by the list and
// two walks over the same list cannot be nested. The tests take lists from a pool, fill them, give
// them back and check that the same memory is used again.
std::vector<CBaseObject*> Items(CObjList& list)
{
    std::vector<CBaseObject*> items;
    for (CBaseObject* object = list.First(); object; object = list.Next())
        items.push_back(object);
    return items;
}

TEST(ObjListPool, ListsComeEmptyAndGoBackForReuse)
{
    CObjListPool pool;
    CBaseObject a, b, c;
    CObjList* list = pool.AllocList();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->First(), nullptr);
    list->Add(&a);
    list->Add(&b);
    list->Add(&c);
    EXPECT_EQ(Items(*list), (std::vector<CBaseObject*>{&a, &b, &c}));
    EXPECT_EQ(list->GetCount(), 3);
    // Taken while three nodes are in use; the reused list needs only two, so the pool has no
    // reason to grow.
    const int32_t memory = pool.GetMemoryUsage();

    pool.FreeList(list);
    CObjList* again = pool.AllocList();
    EXPECT_EQ(again, list) << "a freed list is handed out again";
    EXPECT_EQ(again->GetCount(), 0);
    again->Add(&c);
    again->Add(&a);
    EXPECT_EQ(Items(*again), (std::vector<CBaseObject*>{&c, &a}));
    EXPECT_EQ(pool.GetMemoryUsage(), memory) << "the nodes came from the free list";
    pool.FreeList(nullptr);
}

TEST(ObjListPool, PushFrontPutsObjectsBeforeTheFirstAndMixesWithAdd)
{
    CObjListPool pool;
    CBaseObject a, b, c;
    CObjList* list = pool.AllocList();
    CObjList::t_node* node = list->PushFront(&b);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->object, &b);
    list->Add(&c);
    list->PushFront(&a);
    EXPECT_EQ(Items(*list), (std::vector<CBaseObject*>{&a, &b, &c}));
    EXPECT_EQ(list->GetCount(), 3);
    // After Clear, PushFront meets an empty list and has to set the tail as well as the head;
    // otherwise the Add that follows would not link &a behind &c.
    list->Clear();
    list->PushFront(&c);
    list->Add(&a);
    EXPECT_EQ(Items(*list), (std::vector<CBaseObject*>{&c, &a})) << "the tail of a list begun at the front";
    pool.FreeList(list);
}

TEST(ObjListPool, ManyListsSpanBlocksAndLiveUntilThePoolGoes)
{
    CObjListPool pool;
    std::vector<CObjList*> lists;
    CBaseObject object;
    for (int i = 0; i < 200; ++i) {
        lists.push_back(pool.AllocList());
        // List i gets i % 7 + 1 nodes, so list 13 gets 7. The same object goes in each time:
        // duplicates are kept and counted.
        for (int j = 0; j <= i % 7; ++j)
            lists.back()->Add(&object);
    }
    EXPECT_GT(pool.GetBlockCount(), 1);
    EXPECT_EQ(pool.GetListCount(), 200);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(lists[size_t(i)]->GetCount(), i % 7 + 1);
    // Frees the 100 lists with even numbers, so the next 100 requests can be met without raising
    // the total of 200.
    for (int i = 0; i < 200; i += 2)
        pool.FreeList(lists[size_t(i)]);
    for (int i = 0; i < 100; ++i)
        pool.AllocList();
    EXPECT_EQ(pool.GetListCount(), 200) << "freed lists are reused before new ones are carved";
    // Lists still handed out go with the pool (the sanitizer build checks that nothing leaks).
}

TEST_F(CoreTest, CoreRecordsAreListsOfItsOwnPool)
{
    CBaseObject object;
    CObjList* record = m_engine->AllocRecord();
    record->Add(&object);
    EXPECT_EQ(record->GetPool(), &m_engine->GetRecordPool());
    m_engine->FreeRecord(record);
    EXPECT_EQ(m_engine->AllocRecord(), record);
    EXPECT_EQ(record->GetCount(), 0);
}

} // namespace
} // namespace core_test
