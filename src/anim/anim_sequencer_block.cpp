// The sequencer block of model streams (the model's skeleton, shared by key)
// and sequencer copies.
#include "anim/anim_engine.h"
#include "anim/anim_lexer.h"
#include "anim/anim_sequencer.h"
#include "anim/anim_skeleton.h"
#include "anim/manim_tokens.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/util/md4.h"

#include <cstdio>
#include <cstring>

// Joins a hash of the stream name to the root name, so equal root names from different streams get
// separate keys unless the hashes collide. "%08X_" takes ten bytes with its terminator, within the
// sixteen of hash. A null stream name hashes as an empty string.
std::string CAnimSequencer::SkeletonKey(const char* stream_name, const char* root_name)
{
    const char* name = stream_name ? stream_name : "";
    char hash[16];
    std::snprintf(hash, sizeof(hash), "%08X_", Md4Hash32(name, strlen(name)));
    return std::string(hash) + (root_name ? root_name : "");
}

// Expects an INTEGER, the skeleton word, the root name, the version and node block, then a closing
// INTEGER, which is the order Save writes. The sequencer is emptied first, so a failed load does
// not bring back the old skeleton.
int CAnimSequencer::Load(CIStream* stream)
{
    Clear();
    if (!m_engine)
        return 0;
    CAnimLexerScope lexer(stream);
    t_manim_token root;
    if (!ReadManimToken(stream).Is(TK_INTEGER) || !ReadManimToken(stream).Is(ANIM_TK_SKELETON) ||
        !(root = ReadManimToken(stream)).Is(TK_STRING))
        return 0;
    const std::string key = SkeletonKey(stream->GetName(), root.text.c_str());
    if (CAnimSkeleton* shared = m_engine->FindSkeleton(key.c_str())) {
        // The shared skeleton is used as it is; the version and block are still consumed so that
        // the closing INTEGER comes next, as it does after Read.
        if (!ReadManimToken(stream).Is(TK_INTEGER) || !ReadManimToken(stream).Is(ANIM_TK_LBRACE) ||
            !SkipAnimBlock(stream))
            return 0;
        shared->AddRef();
        m_skeleton = shared;
    } else {
        auto skeleton = std::make_unique<CAnimSkeleton>(m_engine->GetSkeletonServer());
        skeleton->SetName(key.c_str());
        if (!skeleton->Read(stream))
            return 0;
        m_skeleton = skeleton.release();
        m_skeleton->AddRef();
    }
    // The skeleton is already held at this point, so failure goes through Clear instead of a bare
    // return.
    if (!ReadManimToken(stream).Is(TK_INTEGER)) {
        Clear();
        return 0;
    }
    InitBones();
    return 1;
}

int CAnimSequencer::Save(COStream* stream)
{
    if (!m_skeleton)
        return 0;
    CAnimLexerScope lexer(stream);
    if (!stream->WriteInt(1) || !m_skeleton->Write(stream))
        return 0;
    return stream->WriteInt(0);
}

// The target must be another sequencer: it is cleared before this one's bones are read.
int CAnimSequencer::CopyTo(CAnimSequencer* target)
{
    target->Clear();
    target->m_skeleton = m_engine ? m_engine->GetSkeleton(m_skeleton) : nullptr;
    if (!target->m_skeleton)
        return 0;
    target->AllocBones(m_bone_count);
    for (int32_t i = 0; i < m_bone_count; ++i) {
        t_bone& bone = target->m_bones[i];
        bone.tm = m_bones[i].tm;
        bone.inv_tm = m_bones[i].inv_tm;
        bone.skin_tm = m_bones[i].skin_tm;
        bone.inv_bind_tm = m_bones[i].inv_bind_tm;
        bone.controller = nullptr;
    }
    target->ResetToBindPose();
    target->LinkBones();
    target->m_time = m_time;
    target->m_node_count = m_node_count;
    target->m_aux_valid = 0;
    target->AccessMatrixCache(1);
    return 1;
}

// The name serves as both the sharing key and the root node's name, without the hash that
// SkeletonKey adds.
int CAnimSequencer::CreateSkeleton(const char* name)
{
    Clear();
    if (!m_engine || !name)
        return 0;
    if (CAnimSkeleton* shared = m_engine->FindSkeleton(name)) {
        shared->AddRef();
        m_skeleton = shared;
    } else {
        auto skeleton = std::make_unique<CAnimSkeleton>(m_engine->GetSkeletonServer());
        skeleton->SetName(name);
        skeleton->CreateDefault(name);
        m_skeleton = skeleton.release();
        m_skeleton->AddRef();
    }
    InitBones();
    return 1;
}

CAnimSequencer* CAnimSequencer::Clone()
{
    auto* clone = new CAnimSequencer(m_engine);
    // The new sequencer is returned even when CopyTo answers 0; it then holds no skeleton.
    CopyTo(clone);
    return clone;
}
