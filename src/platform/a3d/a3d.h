// The 3-D sound interface the A3D back-end is written against: an object that
// mixes and positions sources itself, its listener and its sources. No such
// interface is installed on this system; A3dCreate asks the provider that was
// installed (SetA3dProvider) and fails with kA3dClassNotRegistered without
// one. Tests install a scripted provider of their own. Results are 0 on
// success, a negative 32-bit code on failure.
#pragma once

#include <cstdint>

class CFileSystem;

using t_a3d_result = int32_t;

constexpr t_a3d_result kA3dOk = 0;
constexpr t_a3d_result kA3dPointer = int32_t(0x80004003u);
constexpr t_a3d_result kA3dClassNotRegistered = int32_t(0x80040154u);
constexpr t_a3d_result kA3dMemoryAllocation = int32_t(0x80040001u);
constexpr t_a3d_result kA3dIncorrectFormat = int32_t(0x8004004Eu);
// The features asked for at creation.
constexpr uint32_t kA3dFeatures = 0xC0;

// "A3DERROR_MEMORY_ALLOCATION", "A3DERROR_INCORRECT_FORMAT_SPECIFIED", else "A3DERROR_UNKNOWN".
const char* A3dErrorName(t_a3d_result result);

struct t_a3d_caps {
    int32_t device;  // 1 A3D hardware, 2 other hardware, else unknown
    int32_t min_rate;
    int32_t max_rate;
    int32_t max_2d;
    int32_t max_3d;
};

struct t_a3d_format {
    int32_t channels;
    int32_t rate;
    int32_t bits;
};

// One sound source.
class IA3dVoice {
public:
    virtual ~IA3dVoice() = default;
    // The whole wave file in memory.
    virtual t_a3d_result LoadWave(const uint8_t* data, int32_t size) = 0;
    // Streams the file (WAV, MP3) from the file system.
    virtual t_a3d_result OpenStream(CFileSystem* files, const char* path) = 0;
    virtual t_a3d_result Duplicate(IA3dVoice** out) = 0;
    virtual t_a3d_result SetRenderMode(int32_t mode) = 0;
    virtual t_a3d_result SetPosition(float x, float y, float z) = 0;
    virtual t_a3d_result SetOrientation(float fx, float fy, float fz, float ux, float uy, float uz) = 0;
    virtual t_a3d_result SetDistances(float min_dist, float max_dist) = 0;
    virtual t_a3d_result SetGain(float gain) = 0;
    virtual t_a3d_result SetPriority(float priority) = 0;
    virtual t_a3d_result SetRolloff(float rolloff) = 0;
    virtual t_a3d_result SetPitch(float pitch) = 0;
    virtual float GetPitch() = 0;
    // Angles in degrees.
    virtual t_a3d_result SetCone(float inner, float outer, float outer_gain) = 0;
    virtual t_a3d_result GetCone(float* inner, float* outer, float* outer_gain) = 0;
    virtual t_a3d_result Play(int loop) = 0;
    virtual t_a3d_result Stop() = 0;
    virtual t_a3d_result Rewind() = 0;
    virtual int IsPlaying() = 0;
    virtual float GetAudibility() = 0;
    virtual t_a3d_format GetFormat() = 0;
    // Bytes of sample data.
    virtual int32_t GetSize() = 0;
    virtual float GetStreamDuration() = 0;
    virtual void Release() = 0;
};

class IA3dEar {
public:
    virtual ~IA3dEar() = default;
    virtual t_a3d_result SetPosition(float x, float y, float z) = 0;
    virtual t_a3d_result SetVelocity(float x, float y, float z) = 0;
    virtual t_a3d_result SetOrientation(float fx, float fy, float fz, float ux, float uy, float uz) = 0;
    virtual void Release() = 0;
};

// The mixing object.
class IA3dRoot {
public:
    virtual ~IA3dRoot() = default;
    virtual t_a3d_result SetCooperativeLevel(void* window) = 0;
    virtual t_a3d_result GetHardwareCaps(t_a3d_caps* out) = 0;
    virtual t_a3d_result GetSoftwareCaps(t_a3d_caps* out) = 0;
    virtual t_a3d_result SetMaxHardwareSources(int32_t count) = 0;
    virtual int SupportsOcclusion() = 0;
    virtual int SupportsReflections() = 0;
    virtual t_a3d_result Start() = 0;
    virtual t_a3d_result SetHandedness(int32_t flag) = 0;
    virtual t_a3d_result SetDistanceModel(float value) = 0;
    virtual t_a3d_result SetDistanceModelScale(float scale) = 0;
    virtual t_a3d_result SetOutputGain(float gain) = 0;
    virtual float GetOutputGain() = 0;
    virtual t_a3d_result SetEqualizer(float value) = 0;
    virtual float GetEqualizer() = 0;
    virtual t_a3d_result SetFallbackSources(int32_t count) = 0;
    virtual int32_t GetFallbackSources() = 0;
    virtual t_a3d_result GetListener(IA3dEar** out) = 0;
    // 2-D when two_d is set.
    virtual t_a3d_result NewVoice(int two_d, IA3dVoice** out) = 0;
    virtual t_a3d_result Process() = 0;
    virtual t_a3d_result Commit() = 0;
    virtual void Release() = 0;
};

// What makes the mixing object.
class IA3dProvider {
public:
    virtual ~IA3dProvider() = default;
    virtual t_a3d_result Create(uint32_t features, IA3dRoot** out) = 0;
};

// Installs the provider (null: none) → the one before.
IA3dProvider* SetA3dProvider(IA3dProvider* provider);
// Creates the mixing object with the features: null out → kA3dPointer; without a provider →
// kA3dClassNotRegistered. Failures send their text to the debugger output.
t_a3d_result A3dCreate(uint32_t features, IA3dRoot** out);
