// Compiles physics/iface/phys_agent.h with nothing included before it.
#include "physics/iface/phys_agent.h"

