// Loads arbitrary bytes as a camera script against a fake scene with two camera-info objects
// ("a" and "b"), runs Execute for the label "start" at a few times and reads the same bytes as
// run state. A load that fails answers an error code from 1 to 9 (the file itself is given, so
// never 2) and keeps no command; one that succeeds answers code 0; nothing crashes or loops.
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "game/camera/scripted/cam_script.h"
#include "game/game_imports.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class CFuzzCameraInfo : public CBaseObject, public ICameraDesc {
public:
    CFuzzCameraInfo(const Vec3& position, const Vec3& target, float roll)
        : m_position(position), m_target(target), m_roll(roll) {}
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<ICameraDesc>(this, crc, code); }
    Vec3 GetCameraPosition() override { return m_position; }
    Vec3 GetCameraTarget() override { return m_target; }
    float GetCameraRoll() override { return m_roll; }
    Vec3 m_position;
    Vec3 m_target;
    float m_roll;
};

class CFuzzScene : public IScriptScene {
public:
    CBaseObject* FindObjectByName(const char* name) override
    {
        if (!std::strcmp(name, "a"))
            return &m_a;
        if (!std::strcmp(name, "b"))
            return &m_b;
        return nullptr;
    }
    CBaseObject* CreateObject(const char*) override { return nullptr; }
    void AddNewObject(CBaseObject*, const char*) override {}
    CFuzzCameraInfo m_a{Vec3(0, 2, 0), Vec3(10, 0, 0), 0.0f};
    CFuzzCameraInfo m_b{Vec3(10, 2, 10), Vec3(0, 0, 0), 0.5f};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzScene scene;
    CSInterpret interp(nullptr, nullptr);
    CSourceMem source;
    source.SetData(data, size);
    CSInterpret::t_error error;
    const int loaded = interp.LoadSource(&scene, &source, &error);
    if (loaded ? error.code != 0 : (error.code < 1 || error.code > 9 || error.code == 2))
        std::abort();
    if (!loaded && !interp.GetCommands().empty())
        std::abort();
    for (float time : {0.0f, 0.5f, 3.0f, 9.0f, 100.0f, -1.0f}) {
        CSInterpret::t_view view;
        interp.Execute(&scene, "start", time, &view);
    }
    CSourceMem state;
    state.SetData(data, size);
    CIStream in;
    in.OpenSource("state", &state, &g_TextLexer, 0);
    interp.ReadState(&in);
    CSInterpret::t_view view;
    interp.Execute(&scene, "start", 1.0f, &view);
    std::vector<std::string> labels;
    interp.EnumLabels(&labels);
    for (const std::string& label : labels) {
        interp.GetLineAtTime(label.c_str(), 2.0f);
        interp.GetLabelDuration(label.c_str());
    }
    interp.GetLabelAtLine(int32_t(size % 16));
    return 0;
}
