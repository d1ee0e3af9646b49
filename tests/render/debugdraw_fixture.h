// Fixture of the debug-drawing tests: a recording device without a core (not
// initialised, so it is not the default debug device), the default debug
// device cleared, and the line batch closed and empty before and after.
#pragma once

#include "render/debugdraw.h"
#include "render_fixture.h"
#include "support/render/recording_rend_device.h"

#include <string>
#include <vector>

namespace render_test {

class DebugDrawTest : public RenderCoreTest {
protected:
    void SetUp() override
    {
        RenderCoreTest::SetUp();
        ResetDebugDrawing();
    }
    void TearDown() override
    {
        ResetDebugDrawing();
        RenderCoreTest::TearDown();
    }
    static void ResetDebugDrawing()
    {
        g_GuiDebugDevice = nullptr;
        GuiDrawEndLineBatch();
        CRecordingRendDevice sink;
        GuiDrawDeferredLines(&sink);
    }
    // The 3-D lines the device received.
    size_t LineCount() const { return m_device.m_lines.size(); }

    CRecordingRendDevice m_device;
};

} // namespace render_test
