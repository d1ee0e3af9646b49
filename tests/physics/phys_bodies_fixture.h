// The fixture of the physical objects' shared bodies and the context base: a core answering a
// running game and an effects receiver, the fake scene, and token streams in memory in both forms.
#pragma once

#include "support/physics/phys_scene_fakes.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace phys_test {

// What the writer wrote into a memory stream of that form.
inline std::string Written(int binary, const std::function<void(COStream*)>& write)
{
    COStreamMem out;
    out.SetMode(binary, &g_TextLexer);
    write(&out);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// The reader's answer over the bytes in that form.
inline int ReadBack(const std::string& bytes, int binary, const std::function<int(CIStream*)>& read)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream in;
    in.OpenSource("states", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
    return read(&in);
}

class PhysBodiesTest : public testing::Test {
protected:
    void SetUp() override
    {
        phys_support::TakeMessages();
        m_core.game = &m_game;
        m_core.effects = &m_effects;
        m_game.SetRunning(1);
    }
    void TearDown() override { phys_support::TakeMessages(); }

    // A scene object of the fake scene with the physical object.
    phys_support::CPhysSceneObject* AddObject(const char* name, CPhysObjPrimary* phys, int with_game_object = 0)
    {
        m_objects.push_back(std::make_unique<phys_support::CPhysSceneObject>(&m_scene, name, phys, with_game_object));
        return m_scene.Store(m_objects.back().get());
    }

    phys_support::CPhysTestCore m_core;
    phys_support::CRunningGame m_game{&m_core};
    phys_support::CRecordingEffects m_effects{&m_core};
    scene_support::CTestScene m_scene{&m_core};
    phys_support::CRecordingCtx m_ctx{&m_core, &m_scene};
    std::vector<std::unique_ptr<phys_support::CPhysSceneObject>> m_objects;
};

}  // namespace phys_test
