/*
 * Builds WAV bytes in memory and carries out the longer methods of the fake provider and its
 * voices. Voice calls pass through the owner's Call, which logs the name and picks the result.
 * Setters store their values first, so these are kept even when the call is scripted to fail,
 * whereas Create, NewVoice and Duplicate ask first and hand out nothing on failure. LoadWave reads
 * the format back from the offsets that MakeWavBytes writes.
 */
#include "a3d_fake.h"

#include <cstring>

namespace sound_test {
namespace {

// Copies in the host's byte order, which matches the WAV layout on a little-endian machine; memcpy
// avoids unaligned access. The caller keeps the offset inside the string.
void Put32(std::string& out, size_t at, int32_t value) { std::memcpy(&out[at], &value, 4); }
void Put16(std::string& out, size_t at, int16_t value) { std::memcpy(&out[at], &value, 2); }
int32_t Get32(const uint8_t* data, size_t at)
{
    int32_t value = 0;
    std::memcpy(&value, data + at, 4);
    return value;
}
int16_t Get16(const uint8_t* data, size_t at)
{
    int16_t value = 0;
    std::memcpy(&value, data + at, 2);
    return value;
}

} // namespace

std::string MakeWavBytes(int32_t channels, int32_t rate, int32_t bits, int32_t data_bytes)
{
    std::string out(44 + size_t(data_bytes), '\0');
    std::memcpy(&out[0], "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: 4410 data bytes give 4446 in a file of 4454.
    Put32(out, 4, 36 + data_bytes);
    std::memcpy(&out[8], "WAVEfmt ", 8);
    Put32(out, 16, 16);
    Put16(out, 20, 1);
    Put16(out, 22, int16_t(channels));
    Put32(out, 24, rate);
    // Bytes per second, then bytes per frame: 22050 Hz 16-bit mono gives 44100 and 2.
    Put32(out, 28, rate * channels * bits / 8);
    Put16(out, 32, int16_t(channels * bits / 8));
    Put16(out, 34, int16_t(bits));
    std::memcpy(&out[36], "data", 4);
    Put32(out, 40, data_bytes);
    return out;
}

t_a3d_result CFakeVoice::Call(const char* name, double) { return m_owner.Call(name); }

t_a3d_result CFakeVoice::LoadWave(const uint8_t* data, int32_t bytes)
{
    // Rejected data returns before Call, so it leaves no entry in the log.
    if (bytes < 44 || std::memcmp(data, "RIFF", 4) != 0)
        return kA3dIncorrectFormat;
    format = {Get16(data, 22), Get32(data, 24), Get16(data, 34)};
    // The size is the one the header states, not the length of the buffer passed in.
    size = Get32(data, 40);
    return Call("LoadWave");
}

// No file is opened, so streamed paths need not exist in the test's data.
t_a3d_result CFakeVoice::OpenStream(CFileSystem*, const char*)
{
    streamed = 1;
    return Call("OpenStream");
}

t_a3d_result CFakeVoice::Duplicate(IA3dVoice** out)
{
    if (const t_a3d_result result = Call("Duplicate"))
        return result;
    // The copy takes over the format and size but not gain, distances or other settings, which
    // start at their defaults.
    CFakeVoice* copy = m_owner.Add(two_d);
    copy->duplicate = 1;
    copy->format = format;
    copy->size = size;
    *out = copy;
    return kA3dOk;
}

t_a3d_result CFakeVoice::SetPosition(float x, float y, float z)
{
    position[0] = x, position[1] = y, position[2] = z;
    return Call("SetPosition");
}

t_a3d_result CFakeVoice::SetDistances(float min_dist, float max_dist)
{
    near = min_dist, far = max_dist;
    return Call("SetDistances");
}

t_a3d_result CFakeVoice::SetCone(float inner, float outer, float outer_gain)
{
    cone[0] = inner, cone[1] = outer, cone[2] = outer_gain;
    return Call("SetCone");
}

t_a3d_result CFakeVoice::GetCone(float* inner, float* outer, float* outer_gain)
{
    *inner = cone[0], *outer = cone[1], *outer_gain = cone[2];
    return Call("GetCone");
}

t_a3d_result CFakeVoice::Play(int loop)
{
    playing = 1;
    looping = loop;
    return Call("Play");
}

// Only marks the voice; the object stays in the owner's list, so a test's pointer to it remains
// valid.
void CFakeVoice::Release()
{
    released = 1;
    Call("ReleaseVoice");
}

t_a3d_result CFakeA3d::Call(const std::string& name)
{
    // Logged before the lookup, so a failing call is recorded too.
    calls.push_back(name);
    return fail.count(name) ? kA3dMemoryAllocation : kA3dOk;
}

t_a3d_result CFakeA3d::Create(uint32_t, IA3dRoot** out)
{
    if (const t_a3d_result result = Call("Create"))
        return result;
    *out = this;
    return kA3dOk;
}

t_a3d_result CFakeA3d::GetHardwareCaps(t_a3d_caps* out)
{
    *out = {1, 8000, 48000, 16, 24};
    return Call("GetHardwareCaps");
}

t_a3d_result CFakeA3d::GetSoftwareCaps(t_a3d_caps* out)
{
    *out = {0, 4000, 96000, 64, 64};
    return Call("GetSoftwareCaps");
}

// The same object plays the listener, and the pointer is written even when the call is scripted to
// fail.
t_a3d_result CFakeA3d::GetListener(IA3dEar** out)
{
    *out = this;
    return Call("GetListener");
}

t_a3d_result CFakeA3d::NewVoice(int two_d, IA3dVoice** out)
{
    if (const t_a3d_result result = Call("NewVoice"))
        return result;
    *out = Add(two_d);
    return kA3dOk;
}

// Logged under a listener name, so that a test can tell it from a voice's SetPosition or fail it
// alone.
t_a3d_result CFakeA3d::SetPosition(float x, float y, float z)
{
    listener[0] = x, listener[1] = y, listener[2] = z;
    return Call("ListenerPosition");
}

t_a3d_result CFakeA3d::SetOrientation(float fx, float fy, float fz, float, float, float)
{
    front[0] = fx, front[1] = fy, front[2] = fz;
    return Call("ListenerOrientation");
}

int CFakeA3d::LiveVoices() const
{
    int live = 0;
    for (const auto& voice : voices)
        live += !voice->released;
    return live;
}

// Each voice is allocated separately, so its address holds while the vector grows.
CFakeVoice* CFakeA3d::Add(int two_d)
{
    voices.push_back(std::make_unique<CFakeVoice>(*this, two_d));
    return voices.back().get();
}

} // namespace sound_test
