/*
 * Looks up by name a class and a counter that this test never refers to as symbols, to show that
 * the linker kept their library.
 */
#include "foundation/object/base_object.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/link_lists.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(WholeArchiveLink, UnreferencedRegistrationsRun)
{
    const CRTTI* probe = nullptr;
    for (int i = 0; i < GetRegisteredClassCount(); ++i) {
        if (std::strcmp(GetRegisteredClass(i)->GetName(), "CLinkProbe") == 0)
            probe = GetRegisteredClass(i);
    }
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(ListContains(probe, &CBaseObject::ms_rtti));

    ASSERT_GE(GetCoreLinkList().GetCount(), 1);
    // The walk must come first: it runs the callback that creates the counter looked up below.
    EXPECT_EQ(GetCoreLinkList().Walk(nullptr), 0);
    ASSERT_NE(GetPerfMonitorMgr(), nullptr);
    EXPECT_NE(GetPerfMonitorMgr()->Find("LinkProbe_CoreLink", nullptr), nullptr);
}
