// The world the tests, fuzz target and benchmark of the animation controllers
// put controllers in: a core over a temporary folder whose entity manager
// holds the definitions given, with the core factories of every linked
// library registered (the core link list walked), and a bare test scene on
// that core, with the data-extension records installed (no extensions are
// defined) so that scene-object records read and write. The kernel must be
// started first; the folder goes with the world.
#pragma once

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "core/entity/entity_mgr.h"
#include "support/render/files_core.h"
#include "support/scene/test_scene.h"

#include <memory>
#include <string>

namespace cine_support {

// The render tests' files core (a file system over the root, a core render object) with an entity
// manager of its own, and the animation engine and meta-animation server a test gives it (none by
// default; not owned), and the sound system and model cache a test gives it (none by default).
class CCineCore : public CFilesCore {
public:
    explicit CCineCore(const std::string& root) : CFilesCore(root), m_entities(this) {}
    CEntityMgr* GetEntityMgr() override { return &m_entities; }
    CAnimEngineIface* GetAnimEngine() override { return m_given_anim; }
    CMAnimServerIface* GetMAnimServer() override { return m_given_manim; }
    CBaseObject* GetModelCache() override { return m_given_models; }
    // Makes the sound system the core's (reached by GetSoundSystem and the path "sndsys"), not
    // owned: a test gives null before it deletes it.
    template <typename TSound>
    void UseSoundSystem(TSound* sound)
    {
        m_sound_system = {sound, sound};
    }
    CEntityMgr m_entities;
    CAnimEngineIface* m_given_anim = nullptr;
    CMAnimServerIface* m_given_manim = nullptr;
    CBaseObject* m_given_models = nullptr;
};

class CCineWorld {
public:
    // The definitions (the text of one .edef file) parsed, the factories registered.
    explicit CCineWorld(const std::string& definitions);
    ~CCineWorld();
    CCineWorld(const CCineWorld&) = delete;
    CCineWorld& operator=(const CCineWorld&) = delete;

    // True when the definitions parsed and every factory registered.
    bool Ok() const { return m_ok; }
    // Parses the text of a further definitions file → ParseFile's result.
    int Define(const std::string& definitions);
    CCineCore& Core() { return *m_core; }
    // The core's root folder (the files a test writes there are the data the core finds).
    const std::string& Folder() const { return m_folder; }
    scene_support::CTestScene& Scene() { return *m_scene; }

private:
    std::string m_folder;
    int m_files = 0;
    std::unique_ptr<CCineCore> m_core;
    std::unique_ptr<CDDE_Server> m_dde;
    std::unique_ptr<CDDE_RecordService> m_records;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    bool m_ok = false;
};

}  // namespace cine_support
