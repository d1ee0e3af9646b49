/*
 * Holds a model's bind pose as a tree of named nodes, and turns it into token text, flat bone
 * records and answers by name. Parsing recurses through nested blocks; a finishing pass then
 * counts the nodes, checks their ids and builds the parent table indexed by id. Parents own their
 * children, and children point back without owning, which serves the upward walks for depth,
 * ancestry and model matrices. Lookups by name or id search the tree from the root on each call.
 */
#include "anim/anim_skeleton.h"

#include "anim/anim_lexer.h"
#include "anim/manim_tokens.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/factory_object.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <strings.h>

CRTTI CAnimSkeleton::ms_rtti("CAnimSkeleton", sizeof(CAnimSkeleton), &CRefObj::ms_rtti);
// Registered as "t_anim_node", not under the struct's own name.
CRTTI t_anim_skel_node::ms_rtti("t_anim_node", sizeof(t_anim_skel_node), &CBaseObject::ms_rtti);

t_anim_skel_node::t_anim_skel_node()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"bone_sizex", 0, CV_MEMBER_OFFSET(bone_sizex), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"bone_sizey", 0, CV_MEMBER_OFFSET(bone_sizey), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"bone_sizez", 0, CV_MEMBER_OFFSET(bone_sizez), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"bone_offsx", 0, CV_MEMBER_OFFSET(bone_offsx), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"bone_offsy", 0, CV_MEMBER_OFFSET(bone_offsy), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"bone_offsz", 0, CV_MEMBER_OFFSET(bone_offsz), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    // The 6 must match the rows of members. The table is static and shared by the nodes, with
    // attached keeping it from being attached again for the next one.
    AttachMemberTableOnce(attached, this, ms_rtti, members, 6, "kernel/core3d/animation/skeleton/skeleton");
}

CBaseObject* CAnimSkeleton::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    *consumed = 0;
    const char* word = nullptr;
    const char* name = nullptr;
    if (path.GetSize() >= 2 && path.GetString(0, &word) && word && strcasecmp(word, "bone") == 0 &&
        path.GetString(1, &name) && name) {
        if (t_anim_node* node = FindNode(name)) {
            *consumed = 2;
            return node;
        }
    }
    return CBaseObject::GetSubObject(path, consumed);
}

namespace {

using t_node = t_anim_skel_node;

// Counted in ancestors: the root has 0, so a node with 512 ancestors is still read and one with
// 513 is refused.
constexpr int kMaxDepth = 512;

// Depth first, parent before children; stops when the visit answers false → false then.
bool Walk(t_node* node, const std::function<bool(t_node*)>& visit)
{
    // An empty tree counts as walked to the end and gives true; a node the visit turns down gives
    // false, which unwinds the whole recursion.
    if (!node || !visit(node))
        return node == nullptr;
    for (auto& child : node->m_children)
        if (!Walk(child.get(), visit))
            return false;
    return true;
}

bool SameName(const t_node* node, const char* name)
{
    // A node without text matches nothing, and neither does a null name, so FindNode answers null
    // for null.
    const char* text = node->m_id.GetText();
    return name && text && strcmp(text, name) == 0;
}

void Decompose(t_node* node)
{
    MatrixDecompose(node->m_local_tm, node->m_rot, node->m_scale, node->m_pos);
    // A singular matrix (a zero scale) has no rotation to find: the identity rotation keeps NaN
    // out of the poses built from it.
    const Quat& q = node->m_rot;
    // One sum tests the four parts: a NaN or infinity in one of them leaves the sum non-finite.
    if (!std::isfinite(q.x + q.y + q.z + q.w))
        node->m_rot = Quat();
    Vec3& s = node->m_scale;
    s = Vec3(std::isfinite(s.x) ? s.x : 0.0f, std::isfinite(s.y) ? s.y : 0.0f, std::isfinite(s.z) ? s.z : 0.0f);
    node->m_length = std::sqrt(node->m_pos.x * node->m_pos.x + node->m_pos.y * node->m_pos.y +
                               node->m_pos.z * node->m_pos.z);
}

// Copies depth first. A copied child gets the new node as its parent, not the source's; nodes live
// on the heap, so those pointers hold while m_children grows.
std::unique_ptr<t_node> CopyTree(const t_node* source, t_node* parent)
{
    auto node = std::make_unique<t_node>();
    node->m_id = source->m_id;
    node->id_num = source->id_num;
    node->m_parent = parent;
    node->m_local_tm = source->m_local_tm;
    node->m_pos = source->m_pos;
    node->m_scale = source->m_scale;
    node->m_rot = source->m_rot;
    node->m_length = source->m_length;
    node->bone_sizex = source->bone_sizex, node->bone_sizey = source->bone_sizey, node->bone_sizez = source->bone_sizez;
    node->bone_offsx = source->bone_offsx, node->bone_offsy = source->bone_offsy, node->bone_offsz = source->bone_offsz;
    for (const auto& child : source->m_children)
        node->m_children.push_back(CopyTree(child.get(), node.get()));
    return node;
}

} // namespace

CAnimSkeleton* CAnimSkeleton::Clone()
{
    auto* clone = new CAnimSkeleton(GetServer());
    if (m_root)
        clone->m_root = CopyTree(m_root.get(), nullptr);
    clone->m_node_count = m_node_count;
    clone->m_name = m_name;
    // Node ids are copied with the nodes, so the parent table still fits and Finish is not needed.
    clone->m_parent_ids = m_parent_ids;
    clone->m_is_clone = 1;
    return clone;
}

// Parses into a fresh root, then lets Finish check the ids. After a failure the partly read tree
// stays in m_root, so the caller has to drop the object, as CAnimSequencer::Load does.
int CAnimSkeleton::Read(CIStream* stream)
{
    CAnimLexerScope lexer(stream);
    int ok = ReadManimToken(stream).Is(TK_INTEGER);
    if (!ok)
        Error("%s: syntax error line %d", "CAnimSkeleton::ParseGraph", stream->GetLine());
    if (ok) {
        m_root = std::make_unique<t_node>();
        ok = ParseGraph(stream, m_root.get(), nullptr) && Finish();
    }
    // The map points at nodes, some of which a failed parse may already have destroyed, and it
    // serves to find repeated names during one read.
    m_names_read.clear();
    return ok;
}

// Reads one node: brace, name, id, 12 numbers, child count, children, brace. Each enclosing level
// logs its own syntax error while a failure unwinds, so one bad token in a grandchild of the root
// gives three messages.
int CAnimSkeleton::ParseGraph(CIStream* stream, t_node* node, t_node* parent)
{
    const auto syntax_error = [&] {
        Error("%s: syntax error line %d", "CAnimSkeleton::ParseGraph", stream->GetLine());
        return 0;
    };
    node->m_parent = parent;
    int depth = 0;
    for (t_node* up = parent; up; up = up->m_parent)
        ++depth;
    // Nesting deeper than any skeleton would only run the reader's stack out.
    if (depth > kMaxDepth || !ReadManimToken(stream).Is(ANIM_TK_LBRACE))
        return syntax_error();
    t_manim_token name = ReadManimToken(stream);
    if (!name.Is(TK_STRING))
        return syntax_error();
    // The map spans the whole tree, so a name may not return in another branch either.
    if (!m_names_read.emplace(name.text, node).second) {
        Error("%s: skeleton \"%s\" has duplicated child node ID \"%s\"", "CAnimSkeleton::ParseGraph",
              m_name.GetTextOrEmpty(), name.text.c_str());
        return 0;
    }
    node->m_id = CSharedStr(name.text.c_str());
    t_manim_token id = ReadManimToken(stream);
    if (!id.Is(TK_INTEGER))
        return syntax_error();
    node->id_num = id.integer;
    node->m_local_tm.SetIdentity();
    // The numbers fill m[0] to m[11]; m[12] to m[15] keep the 0 0 0 1 of the identity set above.
    for (int i = 0; i < 12; ++i) {
        t_manim_token number = ReadManimToken(stream);
        if (!number.IsNumber())
            return syntax_error();
        node->m_local_tm.m[i] = number.number;
    }
    Decompose(node);
    t_manim_token count = ReadManimToken(stream);
    if (!count.Is(TK_INTEGER) || count.integer < 0)
        return syntax_error();
    // Children are made as they come: a count the stream cannot hold ends at its end.
    for (int32_t i = 0; i < count.integer; ++i) {
        auto child = std::make_unique<t_node>();
        if (!ParseGraph(stream, child.get(), node))
            return syntax_error();
        node->m_children.push_back(std::move(child));
    }
    if (!ReadManimToken(stream).Is(ANIM_TK_RBRACE))
        return syntax_error();
    return 1;
}

// Walks twice, since the check needs the total first. Distinct ids from 0 to count - 1 fill the
// table without gaps: three nodes may carry 2, 0, 1 but not 0, 1, 3.
int CAnimSkeleton::Finish()
{
    m_node_count = 0;
    Walk(m_root.get(), [&](t_node*) { return ++m_node_count, true; });
    m_parent_ids.assign(size_t(m_node_count), -1);
    // The table is indexed by node id: every id must name one entry of its own.
    std::vector<bool> seen(size_t(m_node_count), false);
    const t_node* bad = nullptr;
    Walk(m_root.get(), [&](t_node* node) {
        // 32768 nodes is the limit because parent ids are stored as int16_t, whose largest value
        // is 32767.
        if (node->id_num < 0 || node->id_num >= m_node_count || seen[size_t(node->id_num)] || m_node_count > 32768) {
            bad = node;
            return false;
        }
        seen[size_t(node->id_num)] = true;
        // The parent was visited before its child, so its id has already passed the check; the
        // root gets -1.
        m_parent_ids[size_t(node->id_num)] = int16_t(node->m_parent ? node->m_parent->id_num : -1);
        return true;
    });
    if (bad) {
        Error("%s: skeleton \"%s\": node \"%s\" has the id %d, which is negative, repeated or not below the node "
              "count %d",
              "CAnimSkeleton::Read", m_name.GetTextOrEmpty(), bad->m_id.GetTextOrEmpty(), bad->id_num, m_node_count);
        return 0;
    }
    return 1;
}

int CAnimSkeleton::Write(COStream* stream)
{
    if (!m_root)
        return 0;
    CAnimLexerScope lexer(stream);
    return SerializeGraph(stream, m_root.get(), 1);
}

// Writes what ParseGraph reads back, in the same order. With top set, the skeleton line and
// version come first; CAnimSequencer::Load consumes the line and Read starts at the version.
int CAnimSkeleton::SerializeGraph(COStream* stream, t_node* node, int top)
{
    int ok = 1;
    if (top)
        ok = stream->Printf("skeleton \"%s\"\n", node->m_id.GetTextOrEmpty()) && stream->WriteInt(1);
    stream->BeginBlock();
    // The single & makes both writes run, and with &= it relies on the writers answering 1 for
    // success, not some other non-zero value.
    ok &= stream->WriteString(node->m_id.GetTextOrEmpty()) & stream->WriteInt(node->id_num);
    for (int i = 0; i < 12; ++i)
        ok &= stream->WriteFloat(node->m_local_tm.m[i]);
    ok &= stream->WriteInt(int32_t(node->m_children.size()));
    for (auto& child : node->m_children) {
        if (!SerializeGraph(stream, child.get(), 0)) {
            Error("%s: IO error", "CAnimSkeleton::SerializeGraph");
            return 0;
        }
    }
    stream->EndBlock();
    return ok;
}

void CAnimSkeleton::CreateDefault(const char* name)
{
    Clear();
    m_root = std::make_unique<t_node>();
    m_root->m_id = CSharedStr(name);
    m_root->id_num = 0;
    m_root->m_local_tm.SetIdentity();
    m_root->m_scale = Vec3(1, 1, 1);
    m_root->m_rot = Quat(0, 0, 0, 0);
    m_root->m_length = 1.0f;
    Finish();
}

void CAnimSkeleton::Clear()
{
    m_root.reset();
    m_names_read.clear();
}

void CAnimSkeleton::GetNodeNames(std::vector<std::string>& names) const
{
    Walk(m_root.get(), [&](t_node* node) { return names.push_back(node->m_id.GetTextOrEmpty()), true; });
}

int CAnimSkeleton::GetChildNames(const char* name, std::vector<std::string>& names)
{
    t_node* node = FindNode(name);
    if (!node)
        return 0;
    for (auto& child : node->m_children)
        names.push_back(child->m_id.GetTextOrEmpty());
    return 1;
}

const char* CAnimSkeleton::GetParentName(const char* name)
{
    t_node* node = FindNode(name);
    return node && node->m_parent ? node->m_parent->m_id.GetText() : nullptr;
}

int CAnimSkeleton::IsAncestor(const char* ancestor, const char* name)
{
    t_node* node = FindNode(name);
    for (t_node* up = node ? node->m_parent : nullptr; up; up = up->m_parent)
        if (SameName(up, ancestor))
            return 1;
    return 0;
}

void CAnimSkeleton::GetNodeModelMatrix(const char* name, Matrix44& out)
{
    t_node* node = FindNode(name);
    if (!node)
        return;
    Matrix44 result;
    result.SetIdentity();
    // The chain is gathered from the node up and multiplied in reverse, so the root comes first:
    // for a hand under an arm, root, arm, hand. Matrix44Multiply must accept result as both input
    // and output.
    std::vector<t_node*> chain;
    for (; node; node = node->m_parent)
        chain.push_back(node);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        Matrix44Multiply(result, (*it)->m_local_tm, result);
    out = result;
}

int CAnimSkeleton::GetNodeLocalMatrix(const char* name, Matrix44& out)
{
    t_node* node = FindNode(name);
    if (!node)
        return 0;
    out = node->m_local_tm;
    return 1;
}

t_anim_skel_node* CAnimSkeleton::FindNodeById(int32_t id)
{
    t_node* found = nullptr;
    Walk(m_root.get(), [&](t_node* node) { return node->id_num == id ? (found = node, false) : true; });
    return found;
}

t_anim_skel_node* CAnimSkeleton::FindNode(const char* name)
{
    t_node* found = nullptr;
    Walk(m_root.get(), [&](t_node* node) { return SameName(node, name) ? (found = node, false) : true; });
    return found;
}

int32_t CAnimSkeleton::GetMemSize()
{
    // An unreferenced skeleton counts as having one reference, which avoids dividing by zero. The
    // node bytes are multiplied before the division: 30 nodes of 200 bytes with 4 references give
    // 1500.
    const int32_t refs = m_ref_count > 0 ? m_ref_count : 1;
    return int32_t(sizeof(*this)) + int32_t(sizeof(t_node)) * m_node_count / refs;
}

int32_t CAnimSkeleton::GetNodeDepth(const char* name)
{
    t_node* node = FindNode(name);
    if (!node)
        return -1;
    int32_t depth = 0;
    for (t_node* up = node->m_parent; up; up = up->m_parent)
        ++depth;
    return depth;
}

void CAnimSkeleton::GetBoundingBox(Vec3& min, Vec3& max)
{
    if (!m_box_reported) {
        m_box_reported = true;
        Error("CAnimSkeleton::GetBoundingBox: skeleton \"%s\" keeps no bounding box", m_name.GetTextOrEmpty());
    }
    min = Vec3(1e9f, 1e9f, 1e9f);
    max = Vec3(-1e9f, -1e9f, -1e9f);
}

void CAnimSkeleton::FillBoneRecords(t_anim_bone* bones)
{
    // Records follow the walk, not id_num, so record k is node id k only where ids were given
    // depth first. The array needs room for m_node_count records.
    size_t k = 0;
    Walk(m_root.get(), [&](t_node* node) {
        t_anim_bone& bone = bones[k++];
        bone.tm = node->m_local_tm;
        // SetNodeLocalMatrix can store a full matrix, so the last row is put back to 0 0 0 1 here.
        bone.tm.m[12] = bone.tm.m[13] = bone.tm.m[14] = 0.0f;
        bone.tm.m[15] = 1.0f;
        bone.pos = node->m_pos;
        bone.scale = node->m_scale;
        bone.rot = node->m_rot;
        bone.name = node->m_id.GetText();
        bone.parent_name = node->m_parent ? node->m_parent->m_id.GetText() : nullptr;
        // tm is relative to the parent here, so the model-space mark has to go.
        bone.flags &= ~t_anim_bone::kModelSpace;
        return true;
    });
}
