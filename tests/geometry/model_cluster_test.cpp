// The model cluster: built from model nodes (one merged model, the nodes
// packed and gone from the scene), written and read in both forms and
// expanded back into the same nodes; a cluster with only its merged model;
// packed records that are out of range or do not unpack.
#include "model_scene_fixture.h"

#include "anim/anim_object.h"
#include "geometry/cluster/model_cluster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace geometry_test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

class ModelClusterTest : public ModelRecordsTest {
protected:
    void TearDown() override
    {
        // The scene's store does not own what a cluster gives back.
        for (CSceneObject* object : m_scene->m_objects)
            delete object;
        m_scene->m_objects.clear();
        m_clusters.clear();
        ModelRecordsTest::TearDown();
    }
    // A stored model node of the model at x, named.
    CAnimModel* Placed(const char* name, const char* model, float x)
    {
        auto* node = NewSceneObject<CAnimModel>(m_scene.get());
        node->SetName(name);
        EXPECT_EQ(node->LoadModel(model), 1) << TakeLines();
        node->SetPosition(Vec3(x, 0.0f, -2.0f), 0);
        return m_scene->Store(node);
    }
    CModelCluster* NewCluster()
    {
        m_clusters.emplace_back(NewSceneObject<CModelCluster>(m_scene.get()));
        return m_clusters.back().get();
    }
    CSceneObject* Stored(const char* name) { return m_scene->ObjectForName(name); }

    std::vector<std::unique_ptr<CModelCluster>> m_clusters;
};

TEST_F(ModelClusterTest, BuildWriteReadAndExpandBringTheNodesBack)
{
    const std::vector<CAnimModel*> nodes = {Placed("crate_a", "DEMO\\crate", 1.0f), Placed("crate_b", "DEMO\\crate", 3.0f),
                                            Placed("pillar", "DEMO\\pillar", 6.0f)};
    CModelCluster* cluster = NewCluster();
    ASSERT_EQ(cluster->Build(nodes), 1) << TakeLines();
    EXPECT_THAT(cluster->GetName(), StartsWith("CAnimModel_0x"));
    EXPECT_EQ(cluster->GetHelperType(), 12);
    ASSERT_TRUE(cluster->GetAnimObject());
    EXPECT_THAT(cluster->GetAnimObject()->GetRootBoneName(), StartsWith("mdl_cluster#"));
    EXPECT_EQ(cluster->GetNumModels(), 3);
    EXPECT_GT(cluster->GetRawSize(), cluster->GetBlobSize()) << "the records are packed";
    EXPECT_TRUE(m_scene->m_objects.empty()) << "the clustered nodes are gone";
    Vec3 min, max;
    cluster->GetAnimObject()->GetFrameAABB(&min, &max);
    EXPECT_GT(max.x, 6.0f) << "the merged model spans every node";

    for (const int binary : {0, 1}) {
        SCOPED_TRACE(binary ? "binarized" : "text");
        const std::string bytes =
            lmap_test::WriteBytes([cluster](COStream* out) { return cluster->WriteRecord(out); }, binary);
        CModelCluster* read = NewCluster();
        ASSERT_EQ(lmap_test::ReadBytes(bytes, binary,
                                       [read](CIStream* in) {
                                           in->PushVersion(CScene::kWrittenVersion);
                                           const int ok = read->Init(in);
                                           in->PopVersion();
                                           return ok;
                                       }),
                  1)
            << TakeLines();
        EXPECT_EQ(read->GetNumModels(), 3);
        ASSERT_TRUE(read->HasModel());
        EXPECT_EQ(read->GetAnimObject()->GetParts()[0]->mesh->GetNumVertices(),
                  cluster->GetAnimObject()->GetParts()[0]->mesh->GetNumVertices());
        ASSERT_EQ(read->Expand(), 1) << TakeLines();
        EXPECT_EQ(read->GetNumModels(), 0) << "the packed records are released";
        EXPECT_FALSE(read->HasModel());
        const struct {
            const char* name;
            const char* model;
            float x;
        } expected[] = {{"crate_a", "DEMO\\crate", 1.0f}, {"crate_b", "DEMO\\crate", 3.0f}, {"pillar", "DEMO\\pillar", 6.0f}};
        ASSERT_EQ(m_scene->m_objects.size(), 3u);
        for (const auto& want : expected) {
            auto* node = dynamic_cast<CAnimModel*>(Stored(want.name));
            ASSERT_TRUE(node) << want.name;
            EXPECT_STREQ(node->GetModelName(), want.model);
            EXPECT_TRUE(node->HasModel());
            EXPECT_EQ(node->GetLocalTM().m[3], want.x);
            EXPECT_EQ(node->GetSysFlags() & 0x2u, 0x2u);
        }
        for (CSceneObject* object : m_scene->m_objects)
            delete object;
        m_scene->m_objects.clear();
    }
}

TEST_F(ModelClusterTest, WithoutPackedRecordsOnlyTheMergedModelReadsAndExpandKeepsIt)
{
    CModelCluster* cluster = NewCluster();
    ASSERT_EQ(cluster->LoadModel("DEMO\\crate"), 1);
    const std::string text = Written(cluster);
    CModelCluster* read = NewCluster();
    ASSERT_EQ(Read(read, text, 0), 1) << TakeLines();
    EXPECT_TRUE(read->HasModel());
    EXPECT_EQ(read->Expand(), 1);
    EXPECT_TRUE(read->HasModel());
    EXPECT_TRUE(m_scene->m_objects.empty());
}

TEST_F(ModelClusterTest, ARecordMissingFromThePackedOnesLeavesNoNodeBehind)
{
    CModelCluster* cluster = NewCluster();
    ASSERT_EQ(cluster->Build({Placed("crate_a", "DEMO\\crate", 1.0f), Placed("crate_b", "DEMO\\crate", 3.0f)}), 1);
    // The same packed records, said to hold one more model than they do.
    std::string text = Written(cluster);
    const std::string sizes = "\n" + std::to_string(cluster->GetBlobSize()) + "\n" + std::to_string(cluster->GetRawSize());
    const size_t at = text.find(sizes + "\n2\n");
    ASSERT_NE(at, std::string::npos);
    text.replace(at + sizes.size() + 1, 1, "3");
    CModelCluster* read = NewCluster();
    ASSERT_EQ(Read(read, text, 0), 1) << TakeLines();
    EXPECT_EQ(read->Expand(), 0);
    EXPECT_THAT(TakeLines(), HasSubstr("do not read"));
    EXPECT_TRUE(m_scene->m_objects.empty());
    EXPECT_EQ(read->GetBlobSize(), 0);
}

TEST_F(ModelClusterTest, PackedRecordsOutOfRangeOrBrokenAddNoNode)
{
    // The geometry node's record of a fresh cluster, then no merged model.
    const std::string empty = Written(NewCluster());
    const std::string head = empty.substr(0, empty.rfind("0\n0\n}"));
    ASSERT_NE(head.size(), empty.size());
    const struct {
        const char* blob;  // after the merged model's flag 0
        int reads, expands;
    } cases[] = {
        {"0\n1\n-4\n8\n1\n", 0, 0},                  // negative packed size
        {"0\n1\n4\n300000000\n1\n", 0, 0},           // unpacked size above the limit
        {"0\n1\n4\n8\n-1\n", 0, 0},                  // negative count
        {"0\n1\n8\n8\n1\n00 01 02 \n", 0, 0},        // fewer bytes than said
        {"0\n1\n4\n64\n1\n00 01 02 03 \n", 1, 0},    // bytes that do not unpack
        {"0\n1\n4\n5000\n1\n00 01 02 03 \n", 0, 0},  // more unpacked than zlib packs into 4 bytes
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.blob);
        CModelCluster* cluster = NewCluster();
        const int read = Read(cluster, head + row.blob + "}\n", 0);
        EXPECT_EQ(read, row.reads);
        if (!read) {
            EXPECT_EQ(cluster->GetBlobSize(), 0) << "nothing kept from a refused record";
            continue;
        }
        EXPECT_EQ(cluster->Expand(), row.expands);
        EXPECT_THAT(TakeLines(), HasSubstr("do not unpack"));
        EXPECT_EQ(cluster->GetBlobSize(), 0);
        EXPECT_TRUE(m_scene->m_objects.empty());
    }
}

// The process's peak resident memory in kB (VmHWM), or -1 when the system does not tell.
long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// A record that claims 256 MB of packed bytes and brings four: it is refused having allocated
// only for the bytes that came, not the 256 MB it claimed.
TEST_F(ModelClusterTest, AClaimedPackedSizeIsAllocatedOnlyAsItsBytesArrive)
{
    const std::string empty = Written(NewCluster());
    const std::string head = empty.substr(0, empty.rfind("0\n0\n}"));
    const std::string record = head + "0\n1\n268435456\n268435456\n1\n00 01 02 03 \n}\n";
    // Peak memory counted from here on (writing 5 resets the peak to the present size).
    if (!(std::ofstream("/proc/self/clear_refs") << "5") || PeakResidentKb() < 0)
        GTEST_SKIP() << "no peak memory figure on this system";
    const long before = PeakResidentKb();
    CModelCluster* cluster = NewCluster();
    EXPECT_EQ(Read(cluster, record, 0), 0);
    EXPECT_EQ(cluster->GetBlobSize(), 0);
    EXPECT_LT(PeakResidentKb() - before, 64 * 1024) << "kB more at the peak";
}

}  // namespace
}  // namespace geometry_test
