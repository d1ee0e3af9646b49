// Fixture of the physics-script tests: a model interface of the grid tests' context over the
// small test skeleton ("root" at the origin, "arm" at x 2, "hand" at x 4, "leg" at y -2), and
// scripts read from memory as text or in the binarized form.
#pragma once

#include "quorv_model_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/model/quorv_model_interface.h"
#include "quorv/pscript/quorv_pscript.h"
#include "support/foundation/binarized_text.h"

#include <memory>
#include <string>

namespace quorv_test {

class QuorvPScriptTest : public QuorvModelTest {
protected:
    void SetUp() override
    {
        QuorvModelTest::SetUp();
        m_model = Model();
        m_iface = std::make_unique<CQuorvModelInterface>(&Ctx());
    }
    void TearDown() override
    {
        m_iface.reset();
        QuorvModelTest::TearDown();
    }
    // The reader's answer for the script, as text or binarized; the stream's own lexer is checked
    // to be current again afterwards.
    int Read(const std::string& script, int binary = 0)
    {
        const std::string bytes = binary ? test_support::BinarizedText(script) : script;
        CSourceMem source;
        source.SetData(bytes.data(), bytes.size());
        CIStream stream;
        stream.OpenSource("test.pscript", &source, &g_TextLexer, binary);
        const int result = ReadPhysicsScript(m_iface.get(), m_model, &stream);
        EXPECT_EQ(stream.GetLexer(), &g_TextLexer);
        return result;
    }
    CQuorvRBody* BodyNamed(const char* name)
    {
        return m_iface->GetBody(m_iface->FindBody(name));
    }

    CTestAnimModel* m_model = nullptr;
    std::unique_ptr<CQuorvModelInterface> m_iface;
};

}  // namespace quorv_test
