// What the mesh library needs of later subsystems: small interfaces that
// they fill in at start-up. The vertex helpers, mesh tools, clipper and tile
// pages need none; the meshes themselves add theirs here.
#pragma once
