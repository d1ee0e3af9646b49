/*
 * Registers with the core, under kGameDatabaseFactoryName, a factory that makes a new CDBaseImpl
 * on each call.
 */
#include "core/dbase/game_database.h"

#include "core/server/core_factory.h"
#include "foundation/rtti/link_lists.h"

namespace {

int RegisterGameDatabase(CEngineCore* core)
{
    return RegisterCoreFactory(core, kGameDatabaseFactoryName, [] { return new CDBaseImpl; });
}

const int g_registered = AddCoreLink(RegisterGameDatabase);

} // namespace
