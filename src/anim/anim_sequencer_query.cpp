// The sequencer's answers about what it holds: the names of its skeleton's
// nodes, loaded sequences and plays, each loaded sequence's frame rate,
// duration and name, and the skeleton's bind pose by node name.
#include "anim/anim_sequencer.h"

#include "anim/anim_sequence.h"
#include "anim/anim_skeleton.h"

int CAnimSequencer::LookupLoadedSequence(const char* name, t_loaded_sequence** out)
{
    *out = FindLoadedSequence(name);
    return *out ? 1 : 0;
}

void CAnimSequencer::GetNodeNames(std::vector<std::string>& names) const
{
    if (m_skeleton)
        m_skeleton->GetNodeNames(names);
}

// Appends without clearing, and gives the record's own name, not the key it is stored under.
void CAnimSequencer::GetLoadedSequenceNames(std::vector<std::string>& names) const
{
    for (const auto& [key, record] : m_loaded)
        names.emplace_back(record->name.GetTextOrEmpty());
}

// Appends pointers to the entries, not copies, so a change made through the list reaches the
// sequencer.
void CAnimSequencer::GetPlayingList(std::vector<t_play_entry*>& entries) const
{
    entries.insert(entries.end(), m_playing.begin(), m_playing.end());
}

// An entry without a loaded sequence adds an empty string, so the names stay in step with the
// entries from GetPlayingList.
void CAnimSequencer::GetPlayingNames(std::vector<std::string>& names) const
{
    for (const t_play_entry* entry : m_playing)
        names.emplace_back(entry->loaded ? entry->loaded->name.GetTextOrEmpty() : "");
}

void CAnimSequencer::GetSequenceNodeNames(const t_loaded_sequence* record, std::vector<std::string>& names) const
{
    if (record->sequence)
        record->sequence->GetNodeNames(names);
}

float CAnimSequencer::GetSequenceDuration(const t_loaded_sequence* record, float fps) const
{
    // The negated test also turns away a NaN rate, which a test for fps <= 0 would let through.
    // Otherwise the length is frames over rate: 90 frames at 30 give 3.0.
    if (!record->sequence || !(fps > 0.0f))
        return 0.0f;
    return float(double(record->sequence->GetNumFrames()) / double(fps));
}

float CAnimSequencer::GetSequenceFrameRate(const t_loaded_sequence* record) const
{
    return record->sequence ? float(record->sequence->m_fps) : 0.0f;
}

const char* CAnimSequencer::GetSequenceName(const t_loaded_sequence* record) const
{
    return record->name.GetTextOrEmpty();
}

// A null output pointer skips that value. The record's own rate is used for the duration, so a
// record without a sequence reports 0 for both.
void CAnimSequencer::GetSequenceInfo(const t_loaded_sequence* record, float* fps, float* duration,
                                     const char** name) const
{
    const float rate = GetSequenceFrameRate(record);
    if (fps)
        *fps = rate;
    if (duration)
        *duration = GetSequenceDuration(record, rate);
    if (name)
        *name = GetSequenceName(record);
}

const char* CAnimSequencer::GetRootNodeName() const { return m_skeleton ? m_skeleton->GetRootName() : nullptr; }

int CAnimSequencer::GetChildNodeNames(const char* name, std::vector<std::string>& names) const
{
    return m_skeleton && name ? m_skeleton->GetChildNames(name, names) : 0;
}

int CAnimSequencer::GetNodeLocalMatrix(const char* name, Matrix44& out) const
{
    return m_skeleton && name ? m_skeleton->GetNodeLocalMatrix(name, out) : 0;
}

int CAnimSequencer::GetNodeModelMatrix(const char* name, Matrix44& out) const
{
    // The skeleton's method returns nothing and leaves the output alone for an unknown name, so
    // the node is looked up first to have an answer to return.
    if (!m_skeleton || !name || !m_skeleton->FindNode(name))
        return 0;
    m_skeleton->GetNodeModelMatrix(name, out);
    return 1;
}

// Writes into the skeleton, which other sequencers may share, so they see the new matrix too. Bone
// records filled earlier hold copies and keep the old one.
int CAnimSequencer::SetNodeLocalMatrix(const char* name, const Matrix44& matrix)
{
    t_anim_skel_node* node = m_skeleton && name ? m_skeleton->FindNode(name) : nullptr;
    if (!node)
        return 0;
    node->m_local_tm = matrix;
    return 1;
}
