// The debug view of the AI sectors on the recording device: triangles in
// their sector's colour at half alpha (opaque red when highlighted, none on a
// hidden layer) in batches of at most 256, the sector boxes in white and a
// red post above every agent, with the debug states given back.
#include "ai_sector_fixture.h"

#include "navigation/sectors/ai_agent.h"
#include "render/vertex/fvf_vertex.h"
#include "scene/graph/layers.h"
#include "support/render/recording_rend_device.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <set>

namespace navigation_test {
namespace {

class CStandingAgent : public CAIAgent {
public:
    using CAIAgent::CAIAgent;
    CSceneObject* GetOwner() override { return nullptr; }
};

class AISectorDrawTest : public AISectorTest {
protected:
    // The colours of the draw's vertices.
    static std::set<uint32_t> Colours(const CRecordingRendDevice::t_draw& draw)
    {
        std::set<uint32_t> colours;
        for (size_t at = 12; at + 4 <= draw.vertex_bytes.size(); at += 16) {
            uint32_t colour;
            std::memcpy(&colour, &draw.vertex_bytes[at], 4);
            colours.insert(colour);
        }
        return colours;
    }
    // The lines of the colour.
    static int LineCount(const CRecordingRendDevice& device, uint32_t colour)
    {
        int count = 0;
        for (const auto& line : device.m_lines)
            count += line.colour == colour;
        return count;
    }

    CRecordingRendDevice m_device;
};

TEST_F(AISectorDrawTest, TrianglesGoInBatchesInTheirSectorsColour)
{
    // A polygon of 300 points: 298 triangles, more than one batch.
    std::vector<Vec3> round;
    for (int i = 0; i < 300; ++i) {
        const double angle = -2.0 * 3.14159265358979 * i / 300.0;
        round.push_back(Vec3(float(50.0 * std::cos(angle)), 0.0f, float(50.0 * std::sin(angle))));
    }
    MakeSector("round", round);
    MakeSector("marked", Square(100, 0, 10));
    CNavigGraph* hidden = MakeSector("hidden", Square(200, 0, 10));
    CLayer hidden_layer;
    hidden_layer.m_flags = 1;
    hidden->SetLayer(&hidden_layer);
    Build();
    ASSERT_EQ(m_subdiv->GetTriangles().size(), 298u + 2u + 2u);
    m_subdiv->GetSector(1)->m_flags |= CAISector::kHighlight;
    CStandingAgent agent(m_subdiv.get(), nullptr);
    agent.SetTM(At(5, 0, 5));

    m_subdiv->Draw(&m_device);
    ASSERT_EQ(m_device.m_draws.size(), 2u);
    EXPECT_EQ(m_device.m_draws[0].vertices, 256 * 3);
    EXPECT_EQ(m_device.m_draws[1].vertices, (298 + 2 - 256) * 3);
    for (const auto& draw : m_device.m_draws) {
        EXPECT_EQ(draw.kind, PRIMITIVE_TRIANGLELIST);
        EXPECT_EQ(draw.fvf, CRendDevice::GetD3DVertexFormat(FVF_XYZ | FVF_DIFFUSE));
    }
    EXPECT_THAT(Colours(m_device.m_draws[0]), testing::ElementsAre(0x80123456u));
    EXPECT_THAT(Colours(m_device.m_draws[1]), testing::ElementsAre(0x80123456u, 0xFFFF0000u));
    // Twelve box edges a sector, hidden ones included; the agent's post.
    EXPECT_EQ(LineCount(m_device, 0xFFFFFFFFu), 3 * 12);
    EXPECT_EQ(LineCount(m_device, 0xFFFF0000u), 1);
    EXPECT_EQ(m_device.GetRenderState(RENDERSTATE_ALPHABLENDENABLE), 0);
}

}  // namespace
}  // namespace navigation_test
