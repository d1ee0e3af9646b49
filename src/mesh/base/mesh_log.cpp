/*
 * Expands the arguments into a stack buffer of kMessageSize, then sends the finished text.
 */
#include "mesh/base/mesh_log.h"

#include "foundation/kernel/limits.h"
#include "foundation/kernel/output_channels.h"
#include "foundation/strings/format_args.h"

void MeshError(const char* format, ...)
{
    char text[kMessageSize];
    CV_FORMAT_ARGS(text, format);
    OutputMessage(kColourError, text);
}
