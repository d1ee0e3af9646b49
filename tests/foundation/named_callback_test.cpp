// The named callback: the bound function gets its target and the record, the
// name is the caller's text itself.
#include "foundation/util/named_callback.h"

#include <gtest/gtest.h>

namespace {

struct t_counter {
    int32_t calls = 0;
};

int32_t AddRecord(void* target, void* record)
{
    auto* counter = static_cast<t_counter*>(target);
    ++counter->calls;
    return *static_cast<int32_t*>(record) + counter->calls;
}

TEST(NamedCallback, InvokesTheBoundFunctionAndKeepsTheNamePointer)
{
    t_counter counter;
    CNamedCallback callback(&counter, &AddRecord);
    static const char kName[] = "CostEstimation";
    callback.SetName(kName);
    EXPECT_EQ(callback.GetName(), kName) << "the pointer is kept, not a copy";
    int32_t record = 40;
    EXPECT_EQ(callback.Invoke(&record), 41);
    EXPECT_EQ(callback.Invoke(&record), 42);
    EXPECT_EQ(counter.calls, 2);
    EXPECT_EQ(CNamedCallback(nullptr, nullptr).Invoke(&record), 0);
}

}  // namespace
