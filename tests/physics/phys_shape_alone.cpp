// Compiles physics/iface/phys_shape.h with nothing included before it.
#include "physics/iface/phys_shape.h"

