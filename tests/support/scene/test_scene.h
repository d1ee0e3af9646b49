// A scene for the scene graph's tests and fuzz targets: its store is a list
// of objects it does not own, its navigation nodes are found in a map by
// graph and node name, and its subdivision, AI sectors, physics context,
// light environment, particle manager and decal service are whatever the test
// gives it (none by default), as is its AI waypoint set (else the loaded one);
// the scene factory of one object class; the reader of object records they
// share; and the binarized form of a scene file's text.
#pragma once

#include "core/entity/entity_event_router.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/object/scene_object.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <map>
#include <string>
#include <memory>
#include <utility>
#include <vector>

namespace scene_support {

class CTestScene : public CScene {
public:
    explicit CTestScene(CEngineCore* core = nullptr) : CScene(core, t_bare{}) {}
    // The bare scene makes no entity router: a test that needs one sets its own.
    CEntityEventRouter* GetEntityRouter() override
    {
        return m_own_router ? m_own_router.get() : CScene::GetEntityRouter();
    }
    std::unique_ptr<CEntityEventRouter> m_own_router;
    using CScene::DropLightMgr;
    using CScene::ListObjects;
    using CScene::MakeLightMgr;
    using CScene::MakeSoundMgr;

    CSceneObject* ObjectForName(const char* name) override
    {
        for (CSceneObject* object : m_objects) {
            if (name && object->GetName() && strcasecmp(object->GetName(), name) == 0)
                return object;
        }
        return nullptr;
    }
    CSceneObject* NavigNodeForName(const char* graph, const char* node) override
    {
        auto found = m_navig_nodes.find({graph ? graph : "", node ? node : ""});
        return found == m_navig_nodes.end() ? nullptr : found->second;
    }
    void ListObjects(CObjList* list) override
    {
        for (CSceneObject* object : m_objects)
            list->Add(object);
    }
    // Stores a scene object (not owned) → 1; 0 for anything else.
    int AddObject(CBaseObject* object) override
    {
        auto* scene_object = dynamic_cast<CSceneObject*>(object);
        if (!scene_object)
            return 0;
        m_objects.push_back(scene_object);
        return 1;
    }
    int RemoveObject(CBaseObject* object) override
    {
        auto found = std::find(m_objects.begin(), m_objects.end(), object);
        if (found == m_objects.end())
            return 0;
        m_objects.erase(found);
        return 1;
    }
    CSceneSubdivision* GetSubdivision() override { return m_subdivision; }
    IAISectorSubdiv* GetAISectors() override { return m_ai_sectors; }
    CPhysSimCtx* GetPhysSimCtx() override { return m_sim_ctx; }
    CLightEnv* GetLightEnv() override { return m_light_env; }
    CParticleSysMgr* GetParticleSysMgr() const override { return m_particles; }
    CSceneService* GetDecals() const override { return m_decal_service; }
    CSceneObject* GetLevelObject() override { return m_level_object ? m_level_object : CScene::GetLevelObject(); }

    // Stores the object (not owned) → the object.
    template <typename TObject>
    TObject* Store(TObject* object)
    {
        m_objects.push_back(object);
        return object;
    }

    std::vector<CSceneObject*> m_objects;
    std::map<std::pair<std::string, std::string>, CSceneObject*> m_navig_nodes;
    CSceneSubdivision* m_subdivision = nullptr;
    IAISectorSubdiv* m_ai_sectors = nullptr;
    CPhysSimCtx* m_sim_ctx = nullptr;  // not owned
    CLightEnv* m_light_env = nullptr;
    CParticleSysMgr* m_particles = nullptr;      // not owned
    CSceneService* m_decal_service = nullptr;    // not owned
    CSceneObject* m_level_object = nullptr;      // the AI waypoint set; not owned
};

// Reads the bytes (binary 1: binarized) into the object as a scene's reader does, the scene
// version 15 pushed → Init's answer.
inline int ReadObjectRecord(CSceneObject* object, const std::string& bytes, int binary)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("test.scn", &source, nullptr, binary);
    stream.PushVersion(15);
    return object->Init(&stream);
}

// The bytes of a line of hexadecimal pairs as COStream::WriteBytes writes raw bytes into text
// ("00 FF 3A \n") → true; false for any other line.
inline bool HexPairLine(const std::string& line, std::string* bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    if (line.size() < 4 || line.size() % 3 != 1 || line.back() != '\n')
        return false;
    bytes->clear();
    for (size_t at = 0; at + 1 < line.size(); at += 3) {
        const char* high = strchr(kHex, line[at]);
        const char* low = strchr(kHex, line[at + 1]);
        if (!line[at] || !line[at + 1] || !high || !low || line[at + 2] != ' ')
            return false;
        bytes->push_back(char((high - kHex) * 16 + (low - kHex)));
    }
    return true;
}

// The tokens of a scene file's text (comments dropped) in the binarized form, as a binarized
// stream writes what is printed into it, line by line: the text's lines must each be shorter
// than the stream's format buffer. Lines of hexadecimal pairs (raw blocks) become their bytes,
// but for a waypoint block's edge lines ("11 12 " after its "// edges" line, up to the block's
// "}"), which are numbers however they look.
inline std::string BinarizedSceneText(const std::string& text)
{
    COStreamMem out;
    out.SetMode(1, &g_TextLexer);
    size_t at = 0;
    std::string raw;
    bool edges = false;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (line.find("// edges") != std::string::npos)
            edges = true;
        else if (line.rfind("}", 0) == 0)
            edges = false;
        if (!edges && HexPairLine(line, &raw))
            out.WriteBytes(raw.data(), int(raw.size()));
        else
            out.Printf("%s", line.c_str());
        at = end;
    }
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace scene_support
