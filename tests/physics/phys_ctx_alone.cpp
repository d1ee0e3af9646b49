// Compiles physics/iface/phys_ctx.h with nothing included before it.
#include "physics/iface/phys_ctx.h"
static_assert(sizeof(CPhysSimCtx::t_contact_entry) == 56, "a contact-set entry is fourteen packed floats");
