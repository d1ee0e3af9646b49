// The game database, created by the core under the factory name
// "game_database" and reached through GetGameDatabase and "db" paths. For now
// it holds no files; loading DATA\DBASE\*.db and the node look-ups come with
// the database itself.
#pragma once

#include "core/core_imports.h"
#include "foundation/object/base_object.h"

class CDBaseImpl : public CBaseObject {
public:
    static constexpr const char* kIfaceName = "CDBaseImpl";
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface(this, crc, code); }
    // Loads the database files and builds the index → 1; 0 when the folder cannot be listed.
    virtual int Load() { return 1; }
};

// The factory name the core creates the database under.
constexpr const char* kGameDatabaseFactoryName = "game_database";
