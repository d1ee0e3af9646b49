// Compiles physics/iface/phys_sim.h with nothing included before it.
#include "physics/iface/phys_sim.h"

