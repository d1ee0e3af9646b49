// A core over a data folder with an entity manager of its own, for the fuzz
// targets whose scene objects take entity classes: the caller writes the
// definitions into the folder and parses them (m_entities.ParseFile).
#pragma once

#include "core/entity/entity_mgr.h"
#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"

#include <string>

class CEntityFuzzCore : public CEngineCore {
public:
    explicit CEntityFuzzCore(const std::string& root) : m_entities(this)
    {
        m_file_system = new CMultiFileSystem(this);
        m_file_system->Init((root + "/").c_str());
    }
    CEntityMgr* GetEntityMgr() override { return &m_entities; }
    CEntityMgr m_entities;
};
