/*
 * Defines the class's type record and a FlushEvents built on PopEvent.
 */
#include "game/input/input_system.h"

CRTTI CInputSystem::ms_rtti("CInputSystem", sizeof(CInputSystem), &CBaseObject::ms_rtti);

void CInputSystem::FlushEvents()
{
    t_input_event event;
    // Ends only when PopEvent really removes events.
    while (PopEvent(&event, 1))
        ;
}
