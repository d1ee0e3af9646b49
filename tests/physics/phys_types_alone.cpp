// Compiles physics/iface/phys_types.h with nothing included before it.
#include "physics/iface/phys_types.h"
static_assert(sizeof(CollisionContact) == 28, "a contact is seven packed floats");
