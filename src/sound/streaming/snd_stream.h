// CSndStreamBase: a sound file delivered piece by piece as PCM samples, so
// that long sounds and music play without being loaded whole. Streams read
// through the core's file system (folders and archives), are made by the
// core's factories "sndstream_wav" and "sndstream_ogg" and belong to the
// sound that plays them. Open starts a file (closing the previous one),
// Close (also at destruction) ends it.
#pragma once

#include "foundation/filesystem/file_system.h"
#include "foundation/object/base_object.h"

#include <cstdint>

class CEngineCore;

class CSndStreamBase : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Sample formats (GetFormat).
    enum EFormat : int32_t {
        FORMAT_MONO8 = 0,
        FORMAT_MONO16 = 1,
        FORMAT_STEREO8 = 2,
        FORMAT_STEREO16 = 3,
        FORMAT_NONE = 4,  // nothing open, or a layout the engine cannot play
    };

    // Files open through the core's file system.
    explicit CSndStreamBase(CEngineCore* core) : m_core(core) {}

    virtual int32_t GetFormat() = 0;
    // Hz; 0 when nothing is open.
    virtual int32_t GetFrequency() = 0;
    // Seconds; 0.0 when nothing is open.
    virtual float GetDuration() = 0;
    // Up to size bytes of whole sample frames into the buffer, *got the bytes delivered → 1 while
    // a file is open (also at its end, with 0 bytes); 0 otherwise.
    virtual int GetData(void* buffer, uint32_t size, uint32_t* got) = 0;
    // Back to the first sample → 1 on success.
    virtual int Rewind() = 0;
    // Opens the file (closing the previous one) → 1 on success.
    virtual int Open(const char* path) = 0;
    // Bytes per sample frame of the format: 1, 2, 2, 4; -1 without a playable format.
    int32_t GetSampleSize();
    // Closes the file and frees the state → 1.
    virtual int Close() = 0;

protected:
    // The core's file system, or null.
    CFileSystem* GetFileSystem() const;

    CEngineCore* m_core;
};
