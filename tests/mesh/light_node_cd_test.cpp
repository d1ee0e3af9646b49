// The light-versus-node interface: registered before main with its parent, and
// the two operations with a body answer 0 when a derived class keeps them.
#include "foundation/rtti/rtti.h"
#include "mesh/lighting/light_node_cd.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Gives the interface a minimal concrete class, so that the test can create one and call what it
// inherits. The stubs return fixed values and leave DrawStats and DrawDebug alone, because the
// inherited bodies are what is tested. The test first looks the class up by name in the registry.
class CBareLightNodeCD : public CLightNodeCD {
public:
    int Build(void*) override { return 1; }
    int GetLightNodes(CBaseObject*, CObjList*) override { return 0; }
    int GetNodeLights(CBaseObject*, CObjList*) override { return 0; }
    int LookupEntry(uint32_t, uintptr_t*) override { return 0; }
    const void* GetEntries(int* count) override { *count = 0; return nullptr; }
    int SetSetting(int) override { return 1; }
    int GetStatistic() override { return 0; }
    int Hook() override { return 0; }
    int ForwardToOcclusionCache(void*) override { return 0; }
};

TEST(LightNodeCDTest, RegisteredWithItsParentAndDefaultsAnswerZero)
{
    const CRTTI* found = nullptr;
    for (int i = 0; i < GetRegisteredClassCount(); ++i)
        if (GetRegisteredClass(i) && std::strcmp(GetRegisteredClass(i)->GetName(), "CLightNodeCD") == 0)
            found = GetRegisteredClass(i);
    // Comparing addresses shows that the registry lists the class's own static record, not just
    // one with the same name.
    ASSERT_EQ(found, &CLightNodeCD::ms_rtti);
    EXPECT_STREQ(found->GetParent()->GetName(), "CBaseObject");

    CBareLightNodeCD cd;
    EXPECT_EQ(cd.DrawStats(10, 20, nullptr), 0);
    EXPECT_EQ(cd.DrawDebug(nullptr), 0);
}

} // namespace
