// CEmptyScene: the core's "scene" until the scene graph exists. It reads and
// writes the scene-file header (versions 5 to 15 read, 15 written; the
// settings, the kept integer and the layers carried over as read), skips
// every section after the header, nesting-aware, up to "scene_end" (and
// writes only "scene_end"), and keeps its simulation state as one empty
// "simulation_state" block, so that game-state files work over it. It holds
// no objects, physics or prefabs; it makes its AI soundscape (which hears no
// scene sounds).
#pragma once

#include "game/game_imports.h"
#include "foundation/object/base_object.h"

#include <memory>
#include <string>
#include <vector>

class CAttributeSet;

class CEmptyScene : public CBaseObject, public CGameSceneIface {
public:
    static constexpr int32_t kWrittenVersion = 15;
    static constexpr int32_t kOldestVersion = 5;

    CEmptyScene();
    ~CEmptyScene() override;

    // Answers CSceneIface, CGameSceneIface and IScriptScene's holder.
    void* QueryInterface(uint32_t crc, uint32_t code) override;

    // Header and skipped sections → 1; 0 with "CScene::Init: syntax error" (or the version
    // message) at the first wrong token. Names, info and flags are taken on a fresh read only.
    int Read(CIStream* stream, int32_t parts, int32_t merge) override;
    void PrepareForSave() override {}
    // Header and "scene_end" → 1 when the stream took them.
    int Write(COStream* stream, int32_t models_only, int32_t binarized_models, int32_t selected_only) override;
    int InitSimulationState(CIStream* stream) override;
    int WriteSimulationState(COStream* stream) override;

    CBaseObject* FindObjectByName(const char*) override { return nullptr; }
    CBaseObject* CreateObject(const char*) override { return nullptr; }
    void AddNewObject(CBaseObject*, const char*) override {}
    CSndListenerQuery* GetVisitorContext() override { return nullptr; }
    CBaseObject* GetSceneObject() override { return nullptr; }
    CEntityEventRouter* GetEntityRouter() override { return nullptr; }
    // A name that passes the name check is free in an empty store.
    int MakeUniqueName(const char* name, std::string* unique) override;
    int AddObject(CBaseObject*) override { return 0; }
    int RemoveObject(CBaseObject*) override { return 0; }
    void ListObjects(std::vector<CBaseObject*>&) override {}
    void DeleteObject(CBaseObject* object) override { delete object; }
    CBaseObject* CloneObject(CBaseObject*) override { return nullptr; }
    int BeginSimulation(CGameBase* game) override;
    CGameBase* GetSimGame() override { return m_game; }
    // The soundscape made with the scene.
    CAISoundscape* GetAISoundscape() override { return m_soundscape.get(); }

    const std::string& GetName() const { return m_name; }
    const std::string& GetInfo() const { return m_info; }
    uint32_t GetFlags() const { return m_flags; }
    int32_t GetVersion() const { return m_version; }
    int32_t GetKeptInteger() const { return m_kept; }

private:
    struct t_layer {
        std::string name;
        int32_t flags = 0;
    };

    // → 1, 0 at a wrong token, -1 for a version outside 5-15 (reported here).
    int ReadHeader(CIStream* stream, int merge);
    int ReadLayers(CIStream* stream, int32_t version, std::vector<t_layer>* layers);
    int SkipSections(CIStream* stream);

    std::string m_name = "Unnamed";
    std::string m_info;
    uint32_t m_flags = 0;
    int32_t m_version = kWrittenVersion;
    int32_t m_kept = 0;
    std::unique_ptr<CAttributeSet> m_settings;
    std::vector<t_layer> m_layers;
    CGameBase* m_game = nullptr;
    std::unique_ptr<CAISoundscape> m_soundscape;
};
