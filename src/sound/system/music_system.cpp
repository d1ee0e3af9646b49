/*
 * Defines the run-time class descriptor of CMusicSystem, derived from CBaseObject's.
 */
#include "sound/system/music_system.h"

CRTTI CMusicSystem::ms_rtti("CMusicSystem", sizeof(CMusicSystem), &CBaseObject::ms_rtti);
