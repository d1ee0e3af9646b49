/*
 * Runs the top of a stack of track lists as a state machine, stepped by Update. StartTrack hands a
 * file to the player, UpdatePlaying counts passes and sets the volume, and the pause leads back to
 * StartTrack. The player's end event only sets m_ended, which UpdatePlaying reads later, so the
 * player needs its own Update calls too.
 */
#include "game/music/music_sequencer.h"

#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"
#include "game/base/game_base.h"

#include <algorithm>
#include <string>

CRTTI CMusicSequencer::ms_rtti("CMusicSequencer", sizeof(CMusicSequencer), &CBaseObject::ms_rtti);

CMusicSequencer::CMusicSequencer(CGameBase* game, CGameMusicPlayer* player) : m_game(game), m_player(player)
{
    m_player->SetCallback(&m_callback);
}

CMusicSequencer::~CMusicSequencer()
{
    StopAll();
    // The callback object is a member of this one, so the player must let go of it before it is
    // destroyed. StopAll leaves the player alone when no sequence is stacked, hence the separate
    // stop below.
    m_player->SetCallback(nullptr);
    m_player->StopAll();
}

int CMusicSequencer::PlaySequence(const char* name, int interlude)
{
    const std::string path = std::string(kMusicSequenceFolder) + "\\" + (name ? name : "");
    CEngineCore* core = m_game->GetCore();
    std::unique_ptr<CIStream> stream = core ? core->CreateIStream(path.c_str(), 0, 0) : nullptr;
    if (!stream) {
        Error("Cannot open music-seq \"%s\"", path.c_str());
        return 0;
    }
    stream->PushLexer(&g_TextLexer);
    auto sequence = std::make_unique<t_music_sequence>();
    sequence->name = name ? name : "";
    sequence->interlude = interlude;
    if (!ReadMusicSequence(stream.get(), sequence.get())) {
        Error("Syntax error in \"%s\" on line %d", path.c_str(), stream->GetLine());
        return 0;
    }
    // No member changes before this point, so a bad file leaves the music as it was. The
    // interrupted sequence keeps its index for its return, and clearing m_ended drops an end
    // reported by the track just stopped.
    m_sequences.push_back(std::move(sequence));
    m_player->StopAll();
    m_ended = 0;
    m_state = SEQ_START_TRACK;
    return 1;
}

void CMusicSequencer::PopSequence()
{
    m_player->StopAll();
    if (!m_sequences.empty())
        m_sequences.pop_back();
    m_state = m_sequences.empty() ? SEQ_IDLE : SEQ_START_TRACK;
}

void CMusicSequencer::StopAll()
{
    while (!m_sequences.empty())
        PopSequence();
}

void CMusicSequencer::OnPlayerEvent(int32_t value)
{
    if (value == 0)
        m_ended = 1;
}

void CMusicSequencer::Update(float time)
{
    if (m_sequences.empty())
        return;
    switch (m_state) {
    case SEQ_START_TRACK:
        StartTrack();
        break;
    case SEQ_PLAYING:
        UpdatePlaying(time);
        break;
    case SEQ_PAUSE:
        if (m_end_time + m_pause < time)
            m_state = SEQ_START_TRACK;
        break;
    default:
        break;
    }
}

void CMusicSequencer::StartTrack()
{
    t_music_sequence* sequence = m_sequences.back().get();
    // A finished interlude gives the music back to the sequence below, which starts over.
    while (sequence->index >= int32_t(sequence->tracks.size()) && sequence->interlude) {
        // The lower sequence keeps its index, so it resumes with that track from the beginning.
        // The loop goes on in case that one is a finished interlude too.
        PopSequence();
        if (m_sequences.empty())
            return;
        sequence = m_sequences.back().get();
    }
    if (sequence->tracks.empty()) {
        Error("Music sequence \"%s\" has no track, halted", sequence->name.c_str());
        m_state = SEQ_HALTED;
        return;
    }
    if (sequence->index >= int32_t(sequence->tracks.size()))
        sequence->index = 0;
    t_music_track& track = sequence->tracks[size_t(sequence->index)];
    const std::string path = std::string(kMusicFolder) + "\\" + track.file;
    if (!m_player->PushAndPlay(path.c_str())) {
        Error("Failed to load music track \"%s\", halted", track.file.c_str());
        m_state = SEQ_HALTED;
        return;
    }
    track.passes = 0;
    track.duration = m_player->GetDuration();
    track.pass_start = m_game->GetRealTime();
    m_ended = 0;
    m_state = SEQ_PLAYING;
}

void CMusicSequencer::UpdatePlaying(float time)
{
    t_music_sequence* sequence = m_sequences.back().get();
    t_music_track& track = sequence->tracks[size_t(sequence->index)];
    if (m_ended) {
        ++track.passes;
        // With repeat 3, the first two ends restart the track and the third moves on. The index
        // may then equal the track count until StartTrack wraps it or pops the interlude.
        if (track.passes < track.repeat) {
            track.pass_start = m_game->GetRealTime();
            m_player->Restart();
        } else {
            ++sequence->index;
            m_end_time = time;
            m_pause = track.pause;
            m_state = SEQ_PAUSE;
        }
        m_ended = 0;
    }
    const float* music_volume = m_game->GetCore() ? m_game->GetCore()->GetVarAddrs().music_volume : nullptr;
    const float volume = float(m_player->GetMaxVolume()) * (music_volume ? *music_volume : 1.0f) * FadeFactor(track);
    m_player->SetVolume(int(volume));
}

float CMusicSequencer::FadeFactor(const t_music_track& track)
{
    // Only the last pass fades: with repeat 3, that is while passes is 2. Once it has ended,
    // passes is 3 and the factor returns to 1, so the next track does not start at the faded
    // volume.
    if (track.repeat != track.passes + 1)
        return 1.0f;
    const float elapsed = m_game->GetRealTime() - track.pass_start;
    const float fade_start = track.duration - track.fade_out;
    if (elapsed <= fade_start)
        return 1.0f;
    // Without a fade-out length the track is silent from its end on.
    if (track.fade_out == 0.0f)
        return 0.0f;
    // A 100 s track with a 5 s fade-out starts fading at 95 s; at 96 s the factor is 1 - 1 / 5 =
    // 0.8.
    return std::clamp(1.0f - (elapsed - fade_start) / track.fade_out, 0.0f, 1.0f);
}
