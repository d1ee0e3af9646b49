// Music sequences in memory and their files. A file under
// kMusicSequenceFolder is a text token stream holding one block:
//
//   { track-count  then per track: "file name" repeat-count unused unused fade-out pause }
//
// the file name a STRING relative to kMusicFolder (at most kMaxMusicName
// characters), the repeat count an INTEGER and the numbers INTEGER or REAL
// (fade-out and pause in seconds).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CIStream;

constexpr const char* kMusicSequenceFolder = "DATA\\MUSIC_SEQUENCES";
constexpr const char* kMusicFolder = "DATA\\MUSIC";
constexpr int kMaxMusicName = 255;

struct t_music_track {
    std::string file;
    int32_t repeat = 0;
    float fade_out = 0.0f;
    float pause = 0.0f;
    int32_t passes = 0;        // passes played so far
    float duration = 0.0f;     // from the sound system when the track starts
    float pass_start = 0.0f;   // real time the current pass started
};

struct t_music_sequence {
    std::string name;
    int interlude = 0;
    std::vector<t_music_track> tracks;
    int32_t index = 0;  // the current track
};

// Reads the block of tracks from the stream (its lexer pushed) into the sequence → true; false at
// the first token that does not fit (a negative count, a file that ends early, a name too long,
// a number that is not finite), the tracks read so far left in the sequence. Memory grows with the
// tracks read, never with the count.
bool ReadMusicSequence(CIStream* stream, t_music_sequence* sequence);
