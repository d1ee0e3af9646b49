// Extensions create, clone and destroy values; extension sets are shared by
// the CRC key of their class chain.
#include "dde_fixture.h"

#include "core/core_imports.h"
#include "foundation/strings/crc32.h"
#include "foundation/values/value_pair.h"

#include <cstring>

namespace dde_test {
namespace {

// Exercises the extensions declared by one definition text that SetUp loads and links for every
// test. Values are raw byte buffers made by CreateValue or CloneValue, read at fixed offsets and
// given back to DestroyValue under the same value name. Other tests acquire extension sets from
// the server by a chain of class names and release them by the key they received. Each successful
// acquisition needs its own release, since a set lives until its count reaches 0.
class DDEExtension : public DDETest {
protected:
    void SetUp() override
    {
        DDETest::SetUp();
        ASSERT_EQ(LoadAndLink("struct Inner { INT16 depth = -3; STRING tag = \"inner\"; };\n"
                              "struct Rec { UINT8 small = 7; STRING name = \"lamp\"; struct Inner in;"
                              " id_values ids; FLOAT radius = 2.5; BOOL on = true; COLOR c = 0x11223344; };\n"
                              "struct Plain { INT32 n = 4; };\n"
                              "extend CSceneObject { Rec rec; Plain both; [b_group] { Rec both; Plain only_group; }"
                              " [a_group] { Inner only_group; } }\n"
                              "extend CGeometryNode { }\n"
                              "extend CPhysCDShape { interface IShape shape; }\n"),
                  1);
        m_ext = m_server->FindExtension("CSceneObject");
        ASSERT_NE(m_ext, nullptr);
    }

    template <typename T>
    static T Read(const uint8_t* buffer, int offset)
    {
        T value;
        // Members are packed without padding, for example a FLOAT at offset 27, so the bytes are
        // copied instead of being read through a cast pointer.
        memcpy(&value, buffer + offset, sizeof(T));
        return value;
    }
    std::string Text(const uint8_t* slot) { return DDEGetString(slot).GetTextOrEmpty(); }

    // Belongs to m_server, so it must not be used after a new Load or after TearDown.
    CDDE_ObjExt* m_ext = nullptr;
};

// Rec: small 0, name 1, in.depth 9, in.tag 11, ids 19, radius 27, on 31, c 35; 39 bytes.
TEST_F(DDEExtension, NewValuesHoldTheTemplateDefaults)
{
    uint8_t* value = m_ext->CreateValue("rec");
    ASSERT_NE(value, nullptr);
    // The widths are 1 + 8 + 2 + 8 + 8 + 4 + 4 + 4 = 39. Strings and value sets take 8-byte slots,
    // and BOOL takes 4 bytes.
    EXPECT_EQ(Template("Rec")->m_layout->GetSize(), 39);
    EXPECT_EQ(Read<uint8_t>(value, 0), 7);
    EXPECT_EQ(Text(value + 1), "lamp");
    EXPECT_EQ(Read<int16_t>(value, 9), -3);
    EXPECT_EQ(Text(value + 11), "inner");
    // A new value already owns a set, which is empty rather than null.
    ASSERT_NE(DDEGetIdValues(value + 19), nullptr);
    EXPECT_EQ(DDEGetIdValues(value + 19)->GetCount(), 0);
    EXPECT_EQ(Read<float>(value, 27), 2.5f);
    EXPECT_EQ(Read<int32_t>(value, 31), 1);
    EXPECT_EQ(Read<uint32_t>(value, 35), 0x11223344u);
    EXPECT_EQ(m_ext->DestroyValue("rec", value), 1);
}

TEST_F(DDEExtension, ClonesShareTextsAndOwnTheirValueSets)
{
    uint8_t* source = m_ext->CreateValue("rec");
    DDESetString(source + 1, "changed");
    // An emptied text must stay empty in the clone and not fall back to the default "inner".
    DDESetString(source + 11, "");
    DDEGetIdValues(source + 19)->Set("key", "value", nullptr);
    source[0] = 99;
    uint8_t* copy = m_ext->CloneValue("rec", source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[0], 99);
    // Equal entries mean that the clone refers to the same shared text and did not copy its
    // characters.
    EXPECT_EQ(DDEGetString(copy + 1).GetEntry(), DDEGetString(source + 1).GetEntry());
    EXPECT_EQ(Text(copy + 11), "");
    CCIDValuePair* copied = DDEGetIdValues(copy + 19);
    EXPECT_NE(copied, DDEGetIdValues(source + 19));
    const char* text = nullptr;
    ASSERT_EQ(copied->Get("key", &text, nullptr), 1);
    EXPECT_STREQ(text, "value");
    // The source goes first: the copy keeps its own text and set.
    size_t strings = SharedStrCount();
    EXPECT_EQ(m_ext->DestroyValue("rec", source), 1);
    EXPECT_EQ(SharedStrCount(), strings);
    EXPECT_EQ(Text(copy + 1), "changed");
    EXPECT_EQ(copied->Get("key", &text, nullptr), 1);
    EXPECT_EQ(m_ext->DestroyValue("rec", copy), 1);
}

TEST_F(DDEExtension, OwnValuesComeBeforeGroupsAndGroupsInNameOrder)
{
    // Counts rec and both; the three values inside groups are left out.
    EXPECT_EQ(m_ext->NumValues(), 2);
    EXPECT_EQ(m_ext->FindValueType("both"), Template("Plain"));
    EXPECT_EQ(m_ext->FindValueType("only_group"), Template("Inner"));  // a_group sorts before b_group
    // FindValue looks at own values alone, whereas FindValueType and CreateValue go on to the
    // groups.
    EXPECT_EQ(m_ext->FindValue("only_group"), nullptr);
    uint8_t* grouped = m_ext->CreateValue("only_group");
    ASSERT_NE(grouped, nullptr);
    EXPECT_EQ(Text(grouped + 2), "inner");
    EXPECT_EQ(m_ext->DestroyValue("only_group", grouped), 1);
    EXPECT_EQ(m_ext->CreateValue("nothing"), nullptr);
    uint8_t unknown[4] = {};
    // The buffer is on the stack, so an unknown name has to be refused before anything is freed.
    EXPECT_EQ(m_ext->DestroyValue("nothing", unknown), 0);
}

TEST_F(DDEExtension, SetsAreSharedByTheirClassChainKey)
{
    const char* geometry[] = {"CGeometryNode", "CSceneObject"};
    const char* scene[] = {"CSceneObject"};
    uint32_t first = 0, second = 0, other = 0;
    ASSERT_EQ(m_server->AcquireExtSet(geometry, 2, &first), 1);
    ASSERT_EQ(m_server->AcquireExtSet(geometry, 2, &second), 1);
    ASSERT_EQ(m_server->AcquireExtSet(scene, 1, &other), 1);
    EXPECT_EQ(first, second);
    // The key is the CRC of the class names in chain order, so equal chains arrive at the same set
    // without being compared.
    EXPECT_EQ(first, Crc32Strings(geometry, 2));
    EXPECT_NE(first, other);
    EXPECT_EQ(m_server->GetExtSetRefs(first), 2);
    CDDE_ExtSet* set = m_server->GetExtSet(first);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->NumExtensions(), 2);
    EXPECT_EQ(set->GetExtensions()[0], m_server->FindExtension("CGeometryNode"));
    EXPECT_EQ(set->FindExtension("CSceneObject"), m_ext);
    EXPECT_EQ(set->FindExtension("CPhysCDShape"), nullptr);

    EXPECT_EQ(m_server->ReleaseExtSet(first), 1);
    // The first release takes the count from 2 to 1 and the set stays. The next one removes it,
    // after which set must not be used and a further release returns 0.
    EXPECT_EQ(m_server->GetExtSet(first), set);
    EXPECT_EQ(m_server->ReleaseExtSet(first), 1);
    EXPECT_EQ(m_server->GetExtSet(first), nullptr);
    EXPECT_EQ(m_server->ReleaseExtSet(first), 0);
    EXPECT_EQ(m_server->ReleaseExtSet(other), 1);
}

TEST_F(DDEExtension, AChainWithAnUndeclaredClassNeverGetsASet)
{
    const char* chain[] = {"CNavigNode", "CSceneObject"};
    // The second round shows that a failed attempt leaves nothing behind under the key that a
    // later one could pick up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint32_t key = 1234;
        EXPECT_EQ(m_server->AcquireExtSet(chain, 2, &key), 0);
        // On failure the caller's key is not written.
        EXPECT_EQ(key, 1234u);
        EXPECT_EQ(m_server->GetExtSet(Crc32Strings(chain, 2)), nullptr);
    }
    CDDE_ExtSet set;
    EXPECT_EQ(set.Build(chain, 2, m_server.get()), 0);
    // CSceneObject is known, but one undeclared class leaves the whole set empty with key 0.
    EXPECT_EQ(set.GetKey(), 0u);
    EXPECT_EQ(set.NumExtensions(), 0);
}

// A carrier as the physics core declares one: its chain is its own class alone.
class CTestShape : public CDDE_Interface {
public:
    int GetDDEClassNames(const char** names, int* count, int capacity) override
    {
        return AppendDDEClassName(names, count, capacity, GetDDEClassName());
    }
    const char* GetDDEClassName() override { return "CPhysCDShape"; }
    const char* GetExtraExtName() override { return nullptr; }
};

TEST_F(DDEExtension, ACarrierChainFindsItsSet)
{
    CTestShape shape;
    const char* names[1];
    int count = 0;
    ASSERT_EQ(shape.GetDDEClassNames(names, &count, 1), 1);
    // count already equals the capacity of 1, so a second append is refused. names and count stay
    // valid for the acquisition below.
    EXPECT_EQ(shape.GetDDEClassNames(names, &count, 1), 0);
    uint32_t key = 0;
    ASSERT_EQ(m_server->AcquireExtSet(names, count, &key), 1);
    EXPECT_NE(m_server->GetExtSet(key)->FindExtension("CPhysCDShape"), nullptr);
    EXPECT_EQ(m_server->ReleaseExtSet(key), 1);
}

} // namespace
} // namespace dde_test
