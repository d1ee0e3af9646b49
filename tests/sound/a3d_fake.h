// A scripted A3D provider for the A3D back-end's tests: sources keep what is
// set on them, play until stopped or ended by the test, answer a settable
// audible level and the format of the WAV they loaded; every call is
// recorded by name and any call can be made to fail.
#pragma once

#include "platform/a3d/a3d.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sound_test {

// A 44-byte-header WAV of the format with that many zero bytes of data.
std::string MakeWavBytes(int32_t channels, int32_t rate, int32_t bits, int32_t data_bytes);

// Needed ahead of its definition because a voice keeps a reference to the provider that made it.
class CFakeA3d;

// A source whose state is public, so a test can read what the back-end set and write what it will
// be told, such as level or playing. It reports to its owner for logging and scripted failures, so
// the owner must outlive it.
class CFakeVoice : public IA3dVoice {
public:
    CFakeVoice(CFakeA3d& owner, int mode_2d) : two_d(mode_2d), m_owner(owner) {}
    t_a3d_result LoadWave(const uint8_t* data, int32_t size) override;
    t_a3d_result OpenStream(CFileSystem* files, const char* path) override;
    t_a3d_result Duplicate(IA3dVoice** out) override;
    // The assignment is an argument, so the value is stored before Call runs and stays even when
    // the call fails. The other one-line setters work the same way.
    t_a3d_result SetRenderMode(int32_t value) override { return Call("SetRenderMode", mode = value); }
    t_a3d_result SetPosition(float x, float y, float z) override;
    t_a3d_result SetOrientation(float, float, float, float, float, float) override { return Call("SetOrientation"); }
    t_a3d_result SetDistances(float near, float far) override;
    t_a3d_result SetGain(float value) override { return Call("SetGain", gain = value); }
    t_a3d_result SetPriority(float value) override { return Call("SetPriority", priority = value); }
    t_a3d_result SetRolloff(float value) override { return Call("SetRolloff", rolloff = value); }
    t_a3d_result SetPitch(float value) override { return Call("SetPitch", pitch = value); }
    float GetPitch() override { return pitch; }
    t_a3d_result SetCone(float inner, float outer, float outer_gain) override;
    t_a3d_result GetCone(float* inner, float* outer, float* outer_gain) override;
    t_a3d_result Play(int loop) override;
    t_a3d_result Stop() override { return Call("Stop", playing = 0); }
    t_a3d_result Rewind() override { return Call("Rewind"); }
    // Nothing ends a sound by itself: playing stays as Play, Stop or the test left it.
    int IsPlaying() override { return playing; }
    float GetAudibility() override { return level; }
    t_a3d_format GetFormat() override { return format; }
    int32_t GetSize() override { return size; }
    // A fixed length, different from those computed from the WAV data, so a test can tell that the
    // stream was asked.
    float GetStreamDuration() override { return 7.5f; }
    void Release() override;

    int two_d = 0;
    int32_t mode = 0;
    float position[3] = {};
    // Gain starts at 0, so a gain of 1 seen in a test was set by the back-end.
    float near = 0.0f, far = 0.0f, gain = 0.0f, priority = 0.0f, rolloff = 0.0f, pitch = 1.0f;
    float cone[3] = {};
    int playing = 0, looping = 0, released = 0, duplicate = 0, streamed = 0;
    // Fully audible unless a test lowers it, so that Update does not release a one-shot as
    // inaudible by default.
    float level = 1.0f;
    t_a3d_format format{};
    int32_t size = 0;

private:
    // The unused double gives the one-line setters a place for their assignment; ints and floats
    // convert to it.
    t_a3d_result Call(const char* name, double = 0.0);
    CFakeA3d& m_owner;
};

// Acts as provider, root and listener in one object, so all calls land in one log in the order
// they were made. It owns the voices, released ones included, until it is destroyed.
class CFakeA3d : public IA3dProvider, public IA3dRoot, public IA3dEar {
public:
    // Installs itself and remembers the provider it replaced; the destructor puts that one back,
    // so nested fakes must be destroyed in reverse order.
    CFakeA3d() { m_before = SetA3dProvider(this); }
    ~CFakeA3d() override { SetA3dProvider(m_before); }

    t_a3d_result Create(uint32_t features, IA3dRoot** out) override;
    t_a3d_result SetCooperativeLevel(void*) override { return Call("SetCooperativeLevel"); }
    t_a3d_result GetHardwareCaps(t_a3d_caps* out) override;
    t_a3d_result GetSoftwareCaps(t_a3d_caps* out) override;
    t_a3d_result SetMaxHardwareSources(int32_t count) override { return Call("SetMaxHardwareSources", max_hw = count); }
    // The two answers differ, so Init's log must mention occlusions and leave reflections out.
    int SupportsOcclusion() override { return 1; }
    int SupportsReflections() override { return 0; }
    t_a3d_result Start() override { return Call("Start"); }
    t_a3d_result SetHandedness(int32_t) override { return Call("SetHandedness"); }
    t_a3d_result SetDistanceModel(float) override { return Call("SetDistanceModel"); }
    t_a3d_result SetDistanceModelScale(float value) override { return Call("SetDistanceModelScale", scale = value); }
    t_a3d_result SetOutputGain(float value) override { return Call("SetOutputGain", output_gain = value); }
    // Getters answer the last value set and are not logged, so reading back does not disturb the
    // order of the calls.
    float GetOutputGain() override { return output_gain; }
    t_a3d_result SetEqualizer(float value) override { return Call("SetEqualizer", equalizer = value); }
    float GetEqualizer() override { return equalizer; }
    t_a3d_result SetFallbackSources(int32_t count) override { return Call("SetFallbackSources", fallback = count); }
    int32_t GetFallbackSources() override { return fallback; }
    t_a3d_result GetListener(IA3dEar** out) override;
    t_a3d_result NewVoice(int two_d, IA3dVoice** out) override;
    t_a3d_result Process() override { return Call("Process"); }
    t_a3d_result Commit() override { return Call("Commit"); }
    // Listener and object release.
    void Release() override { Call("Release"); }
    t_a3d_result SetPosition(float x, float y, float z) override;
    t_a3d_result SetVelocity(float, float, float) override { return Call("ListenerVelocity"); }
    t_a3d_result SetOrientation(float fx, float fy, float fz, float, float, float) override;

    // Records the call → its scripted failure, else 0.
    t_a3d_result Call(const std::string& name);
    // Sources not yet released.
    int LiveVoices() const;
    // Makes a voice that this object owns; the caller gets a plain pointer and must not delete it.
    // It neither logs nor fails, which is left to NewVoice and Duplicate.
    CFakeVoice* Add(int two_d);

    // Grows until a test clears it; the last entry shows which call ended an operation.
    std::vector<std::string> calls;
    // A name fails for the whole provider and each of its voices until it is taken out of the set.
    std::set<std::string> fail;  // names of the calls that fail (A3DERROR_MEMORY_ALLOCATION)
    std::vector<std::unique_ptr<CFakeVoice>> voices;
    // Values of -1 here and below lie outside what the back-end is expected to set, so an
    // untouched member stands out.
    float output_gain = -1.0f, equalizer = 0.0f, scale = 0.0f;
    int32_t max_hw = -1, fallback = -1;
    float listener[3] = {}, front[3] = {};

private:
    // Takes a value of whatever type the setter assigned and drops it, passing just the name on to
    // the public Call.
    template <typename T>
    t_a3d_result Call(const std::string& name, T) { return Call(name); }
    IA3dProvider* m_before = nullptr;
    friend class CFakeVoice;
};

} // namespace sound_test
