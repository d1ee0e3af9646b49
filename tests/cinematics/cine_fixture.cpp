/*
 * Drives the engine's own readers and writers from strings in memory, so a test can compare or
 * edit what was written and read it back. The write helpers fill a memory stream in text or
 * binarized form and hand its bytes to MemoryBytes; the read helpers wrap the caller's bytes in a
 * source and a stream for the length of one Init. The SetKey overloads share one template and
 * differ only in how they fill the value. SetUp builds the world on a started kernel, and TearDown
 * releases the test's controllers before that world.
 */
#include "cine_fixture.h"

#include "cinematics/controllers/animatable_base.h"
#include "cinematics/params/anim_param.h"
#include "foundation/ntuple/ntuple.h"
#include "core/server/core_factory.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/kernel/output_channels.h"
#include "scene/graph/scene.h"

#include <fstream>
#include <iterator>

namespace cine_test {

namespace {

std::string MemoryBytes(COStreamMem& out)
{
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    // Built from pointer and length, since binarized output can contain zero bytes that would cut
    // a C string short.
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// A key at the time on the named track set from the one-item value the filler makes.
template <typename TFill>
bool SetKeyWith(CAnimatableBase& controller, const char* track, float time, TFill fill)
{
    CAnimatableParam* param = controller.GetParam(controller.FindParam(track));
    // The key has to exist before SetKeyValue can address it by the same time; an unknown track or
    // a refused key ends here with false.
    if (!param || !param->AddKey(time))
        return false;
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    fill(value);
    return param->SetKeyValue(time, value) == 1;
}

}  // namespace

bool SetKey(CAnimatableBase& controller, const char* track, float time, const char* text)
{
    return SetKeyWith(controller, track, time, [text](CNTuple& value) { value.SetString(0, text); });
}

bool SetKey(CAnimatableBase& controller, const char* track, float time, int32_t number)
{
    return SetKeyWith(controller, track, time, [number](CNTuple& value) { value.SetInt(0, number); });
}

bool SetKey(CAnimatableBase& controller, const char* track, float time, float number)
{
    return SetKeyWith(controller, track, time, [number](CNTuple& value) { value.SetFloat(0, number); });
}

bool SetKey(CAnimatableBase& controller, const char* track, float time, bool flag)
{
    return SetKeyWith(controller, track, time, [flag](CNTuple& value) { value.SetBool(0, flag); });
}

int ReadTrack(CAnimatableParam& param, const std::string& bytes, int binary)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    // The cast gives both branches of the conditional one pointer type; without it the two lexer
    // classes need not have a common one.
    stream.OpenSource("track", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
    return param.Init(&stream);
}

std::string WriteTrack(CAnimatableParam& param, int binary)
{
    COStreamMem out;
    out.SetMode(binary, &g_TextLexer);
    EXPECT_EQ(param.Write(&out), 1);
    return MemoryBytes(out);
}

int ReadRecord(CSceneObject& object, const std::string& bytes, int binary)
{
    return scene_support::ReadObjectRecord(&object, bytes, binary);
}

std::string WriteRecord(CSceneObject& object, int binary)
{
    COStreamMem out;
    out.SetMode(binary, &g_TextLexer);
    EXPECT_EQ(object.WriteRecord(&out), 1);
    return MemoryBytes(out);
}

std::string WriteSceneText(CScene& scene)
{
    COStreamMem out;
    out.SetMode(0, &g_TextLexer);
    EXPECT_EQ(scene.Write(&out, 0, 0, 0), 1);
    return MemoryBytes(out);
}

int ReadSceneText(CScene& scene, const std::string& bytes)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("DATA\\SCENES\\test.scn_txt", &source, nullptr, 0);
    CEngineCore* core = scene.GetCore();
    // The core's current scene is swapped only around Init and put back whether the read succeeds
    // or not, so later code finds the scene it had.
    CBaseObject* current = core->GetScene();
    core->SetScene(&scene);
    const int read = scene.Init(&stream, 1, 0);
    core->SetScene(current);
    return read;
}

bool CineTest::DefineShipped()
{
    std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/data/DATA/ENTITIES/system.edef", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that cannot be opened yields an empty text and so false, without a call to Define.
    return !text.empty() && m_world->Define(text);
}

void CineTest::SetUp()
{
    KernelCoreTest::SetUp();
    m_world = std::make_unique<cine_support::CCineWorld>(cine_support::kTestControllerDefs);
    ASSERT_TRUE(m_world->Ok());
    // Startup messages are dropped, so TakeErrors returns only lines logged after this point.
    m_console.m_lines.clear();
}

void CineTest::TearDown()
{
    // The controllers were built on the world's scene, so they must be gone before it is.
    m_owned.clear();
    m_world.reset();
    KernelCoreTest::TearDown();
}

cine_support::CTestController* CineTest::Make(const char* entity_class)
{
    // The vector holds pointers to separate objects, so a controller returned earlier stays valid
    // when the vector grows.
    m_owned.push_back(std::make_unique<cine_support::CTestController>(&m_world->Scene(), entity_class));
    return m_owned.back().get();
}

// Returns a reference to the counter, so a test calls this once and sees objects made later
// through the same variable.
const int& CineTest::CountingFactory()
{
    EXPECT_EQ(RegisterCoreFactory(&m_world->Core(), "counting_factory", [this] {
                  ++m_counted;
                  return new CBaseObject;
              }),
              1);
    return m_counted;
}

std::unique_ptr<CHelperObject> CineTest::AddHelper(const char* name)
{
    std::unique_ptr<CHelperObject> object(NewSceneObject<CHelperObject>(&m_world->Scene()));
    EXPECT_NE(object, nullptr);
    if (object) {
        object->SetName(name);
        // The scene gets the bare pointer while ownership stays with the returned unique_ptr; Drop
        // takes the object out of the scene before deleting it.
        m_world->Scene().AddObject(object.get());
    }
    return object;
}

std::string CineTest::TakeErrors()
{
    std::string all;
    for (const auto& line : m_console.m_lines) {
        if (line.first == kColourError)
            all += line.second + "\n";
    }
    // Clears every line, not just the errors, so lines of other colours are lost after this call.
    m_console.m_lines.clear();
    return all;
}

}  // namespace cine_test
