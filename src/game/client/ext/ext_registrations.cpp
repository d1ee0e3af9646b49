// The client game's external interfaces, registered from this one file so that their order is
// fixed (the order of static initialisers across files is not): the camera manager (key 9),
// then the status logger (key 17).
#include "game/client/ext/camera_mgr.h"
#include "game/client/ext/status_logger.h"

namespace {

CGameExtInterface* CreateCameraMgr(CClientGame* game) { return new CGameCameraMgr(game); }
CGameExtInterface* CreateStatusLogger(CClientGame* game) { return new CStatusLogger(game); }

[[maybe_unused]] const int g_ext_registrations_registered = RegisterExtInterface(CreateCameraMgr) + RegisterExtInterface(CreateStatusLogger);

}  // namespace
