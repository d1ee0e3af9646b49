// Fixtures of the camera-script tests: camera-info scene objects, game objects with script
// globals, and an interpreter loaded from a text against the test scene.
#pragma once

#include "cam_fixture.h"

#include "foundation/io/source_mem.h"
#include "game/client/client_game.h"
#include "game/camera/scripted/cam_script.h"
#include "script/compile/global_block.h"
#include "script/object/script_object.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

namespace game_test {

// A camera-info object (object kind 6): position, target and roll.
class CTestCameraInfo : public CNodeSceneObject, public ICameraDesc {
public:
    CTestCameraInfo(const std::string& name, const Vec3& position, const Vec3& target, float roll)
        : CNodeSceneObject(name), m_eye(position), m_target(target), m_roll(roll)
    {
        m_matrix = TranslationMatrix(position);
    }
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        if (void* iface = AnswerCoreIface<ICameraDesc>(this, crc, code))
            return iface;
        return CNodeSceneObject::QueryInterface(crc, code);
    }
    Vec3 GetCameraPosition() override { return m_eye; }
    Vec3 GetCameraTarget() override { return m_target; }
    float GetCameraRoll() override { return m_roll; }
    Vec3 m_eye;
    Vec3 m_target;
    float m_roll;
};

// A recording game object with a script object whose globals the test sets.
class CScriptedGameObject : public CTestGameObject {
public:
    using CTestGameObject::CTestGameObject;
    CScriptObject* GetScriptObject() override { return &m_script; }
    // Gives the script a global of the type (an int holds the value).
    void SetGlobal(const char* name, int32_t type, int32_t value)
    {
        if (!m_script.GetGlobalBlock())
            m_script.SetGlobalBlock(std::make_unique<CGlobalBlock>(nullptr));
        auto variable = std::make_unique<CScriptVariable>(type, name);
        variable->m_value.i = value;
        m_script.GetGlobalBlock()->AddVariable(std::move(variable));
    }
    CScriptObject m_script;
};

class CamScriptTest : public CameraTest {
protected:
    CTestCameraInfo* AddInfo(const std::string& name, const Vec3& position, const Vec3& target, float roll = 0.0f)
    {
        auto* info = new CTestCameraInfo(name, position, target, roll);
        m_scene->AddObject(info);
        return info;
    }
    // The four camera-info objects a, b, c, d on a square, each looking at the origin.
    void AddSquare()
    {
        AddInfo("a", Vec3(0, 0, 0), Vec3(0, 0, 1));
        AddInfo("b", Vec3(10, 0, 0), Vec3(0, 0, 0), 0.25f);
        AddInfo("c", Vec3(10, 0, 10), Vec3(0, 0, 0));
        AddInfo("d", Vec3(0, 5, 10), Vec3(0, 0, 0), 0.5f);
    }
    // A scene object "guard" whose game object has a script.
    CScriptedGameObject* AddGuard()
    {
        auto* object = new CTestSceneObject("guard");
        auto* guard = new CScriptedGameObject(object);
        object->m_game_object = guard;
        m_scene->AddObject(object);
        return guard;
    }
    // A new interpreter of the game loaded from the text → Load's answer.
    int Load(const std::string& text)
    {
        m_interp = std::make_unique<CSInterpret>(m_game.get(), m_engine.get());
        CSourceMem source;
        source.SetData(text.data(), text.size());
        return m_interp->LoadSource(m_scene.get(), &source, &m_error);
    }
    CSInterpret::t_view Run(float time, int expected = 1, const char* label = "start")
    {
        CSInterpret::t_view view;
        EXPECT_EQ(m_interp->Execute(m_scene.get(), label, time, &view), expected) << "at " << time;
        return view;
    }

    std::unique_ptr<CSInterpret> m_interp;
    CSInterpret::t_error m_error;
};

}  // namespace game_test

namespace game_test {

// A client game that records its coloured console lines.
class CPrintingClientGame : public CClientGame {
public:
    using CClientGame::CClientGame;
    void Print(uint32_t colour, const char* format, ...) override __attribute__((format(printf, 3, 4)))
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        m_printed.emplace_back(colour, text);
    }
    std::vector<std::pair<uint32_t, std::string>> m_printed;
};

// A client game over the test core with "fovx" 70 and "fovy" 50, and camera scripts as files.
class ClientCamScriptTest : public CamScriptTest {
protected:
    void SetUp() override
    {
        CamScriptTest::SetUp();
        m_client = std::make_unique<CPrintingClientGame>(m_engine.get());
        m_script_core.m_files["DATA\\SCRIPTS\\cam_client.script"] =
            "variables ClientGame {\n float fovx = 70.0;\n float fovy = 50.0;\n}\nOnCreate {\n}\n";
        ASSERT_EQ(m_client->SetScript("cam_client.script"), 1);
        TakeLines();  // the third-person controllers' missing configuration
    }
    void TearDown() override
    {
        m_client.reset();
        CamScriptTest::TearDown();
    }
    // Writes the camera script under DATA\SCRIPTS\CAMERAS → its engine path.
    std::string WriteScript(const std::string& name, const std::string& text)
    {
        fixture::WriteFile(m_root / ("DATA/SCRIPTS/CAMERAS/" + name), text);
        return "DATA\\SCRIPTS\\CAMERAS\\" + name;
    }
    std::unique_ptr<CPrintingClientGame> m_client;
};

}  // namespace game_test
