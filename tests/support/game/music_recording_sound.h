// CMusicRecordingSound: a sound system for the tests and the fuzz target of
// the music player and sequencer. It is the silent back-end that says it is
// none, hands out sound ids for the music files a test declares (SetTrack,
// with their durations; or for every file) and records each call on a sound
// as one journal line ("create DATA\MUSIC\a.ogg 13 -> 1", "volume 1 0.5",
// "priority 1 1", "play 1 1 0", "rewind 1", "release 1", ...). A test ends a
// track with EndTrack. Given the depth of the game's critical section
// (m_lock_depth), it counts the calls made outside it.
#pragma once

#include "sound/null/null_sound_system.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class CMusicRecordingSound : public CNULLSoundSystem {
public:
    struct t_sound {
        std::string name;
        int playing = 0;
        float volume = 0.0f;
        float duration = 0.0f;
    };

    using CNULLSoundSystem::CNULLSoundSystem;

    int IsNullSystem() override { return 0; }
    // The file exists as a track of that length.
    void SetTrack(const std::string& path, float duration) { m_tracks[path] = duration; }
    // The sound stops playing as at the end of its file.
    void EndTrack(t_sound_id sound) { m_sounds[sound].playing = 0; }
    // The journal lines that begin with the prefix (every line for ""), then forgotten.
    std::vector<std::string> Take(const std::string& prefix = "")
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_journal) {
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line);
        }
        m_journal.clear();
        return lines;
    }

    t_sound_id CreateSoundEmitter2D(const char* wave, uint32_t flags) override
    {
        auto track = m_tracks.find(wave);
        t_sound_id id = kNoSound;
        if (m_every_file || track != m_tracks.end()) {
            id = m_next_id++;
            m_sounds[id] = {wave, 0, 0.0f, track != m_tracks.end() ? track->second : 1.0f};
        }
        Note("create %s %u -> %u", wave, flags, id);
        return id;
    }
    void ReleaseSound(t_sound_id sound) override
    {
        Note("release %u", sound);
        m_sounds.erase(sound);
    }
    int SetPlaying(t_sound_id sound, int play, int loop) override
    {
        Note("play %u %d %d", sound, play, loop);
        auto found = m_sounds.find(sound);
        if (found == m_sounds.end())
            return 0;
        found->second.playing = play;
        return 1;
    }
    void SetSoundVolume(t_sound_id sound, float volume) override
    {
        Note("volume %u %g", sound, double(volume));
        auto found = m_sounds.find(sound);
        if (found != m_sounds.end())
            found->second.volume = volume;
    }
    void SetSoundPriority(t_sound_id sound, float priority) override { Note("priority %u %g", sound, double(priority)); }
    float GetSoundDuration(t_sound_id sound) override
    {
        Note("duration %u", sound);
        auto found = m_sounds.find(sound);
        return found == m_sounds.end() ? 0.0f : found->second.duration;
    }
    int RewindSound(t_sound_id sound) override
    {
        Note("rewind %u", sound);
        return m_sounds.count(sound) ? 1 : 0;
    }
    int IsSoundPlaying(t_sound_id sound) override
    {
        Note("playing? %u", sound);
        auto found = m_sounds.find(sound);
        return found == m_sounds.end() ? 0 : found->second.playing;
    }

    std::vector<std::string> m_journal;
    std::map<t_sound_id, t_sound> m_sounds;
    std::map<std::string, float> m_tracks;
    bool m_every_file = false;       // every file is a track of 1 s
    const int* m_lock_depth = nullptr;
    int m_unlocked_calls = 0;        // calls made while the depth was not 1

private:
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char line[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        m_journal.emplace_back(line);
        if (m_lock_depth && *m_lock_depth != 1)
            ++m_unlocked_calls;
    }

    t_sound_id m_next_id = 1;
};
