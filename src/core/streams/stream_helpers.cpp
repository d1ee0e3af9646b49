/*
 * Opens token streams and hands them over only once open, so callers need a single null test. The
 * output variants differ just in stream class and binarized flag and share Opened, whose owning
 * pointer deletes the stream when opening fails.
 */
#include "core/streams/stream_helpers.h"

#include "foundation/os/host_path.h"

namespace {

// The stream opened on the host path of the engine path, or null.
std::unique_ptr<COStream> Opened(std::unique_ptr<COStream> stream, const char* path, int binarized)
{
    // The null test comes first so that HostPath is never given a null path.
    if (!path || !stream->Open(HostPath(path).c_str(), binarized, nullptr))
        return nullptr;
    return stream;
}

} // namespace

std::unique_ptr<CIStream> OpenIStream(const char* path)
{
    auto stream = std::make_unique<CIStream>();
    if (!stream->Open(path, nullptr, nullptr, 0, 0))
        return nullptr;
    return stream;
}

std::unique_ptr<COStream> OpenOStreamBinary(const char* path)
{
    return Opened(std::make_unique<COStream>(), path, 1);
}

std::unique_ptr<COStream> OpenOStreamCompressed(const char* path)
{
    return Opened(std::make_unique<COStreamLZW>(), path, 1);
}

std::unique_ptr<COStream> OpenOStreamText(const char* path)
{
    return Opened(std::make_unique<COStream>(), path, 0);
}
