// Error lines of the mesh library's plain functions and value types, which
// have no object of their own to report through: formatted (bounded) and
// routed like CBaseObject::Error.
#pragma once

// Formats the text and sends it to the output channels at the error level.
void MeshError(const char* format, ...) __attribute__((format(printf, 1, 2)));
