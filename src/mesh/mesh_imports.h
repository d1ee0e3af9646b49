// What the mesh library needs of later subsystems: small interfaces that
// they fill in at start-up. The vertex helpers, mesh tools, clipper and tile
// pages need none; the meshes themselves add theirs here.
#pragma once

// The hardware visibility filter of the subdivided draw meshes' filtered walk
// (COcclQueryVisFilter, mesh/subdiv/vis_filter.h) is implemented by the render
// back end; a walk without one counts every node visible.
#include "mesh/subdiv/vis_filter.h"
