/*
 * Shared helpers for the concrete streams: the frame size of the current format, and the file
 * system reached through the core.
 */
#include "sound/streaming/snd_stream.h"

#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"

CRTTI CSndStreamBase::ms_rtti("CSndStreamBase", sizeof(CSndStreamBase), &CBaseObject::ms_rtti);

int32_t CSndStreamBase::GetSampleSize()
{
    static const int32_t kFrameBytes[] = {1, 2, 2, 4};
    const int32_t format = GetFormat();
    // FORMAT_NONE (4) lies past the table and gives -1.
    return format >= FORMAT_MONO8 && format <= FORMAT_STEREO16 ? kFrameBytes[format] : -1;
}

CFileSystem* CSndStreamBase::GetFileSystem() const
{
    return m_core ? m_core->GetFileSystem() : nullptr;
}
