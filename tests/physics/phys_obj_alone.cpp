// Compiles physics/iface/phys_obj.h with nothing included before it.
#include "physics/iface/phys_obj.h"

