// The model cluster: its record, building it from model nodes (merge and
// pack) and expanding it back into the nodes.
#include "geometry/cluster/model_cluster.h"

#include "anim/anim_object.h"
#include "foundation/io/file_mem.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/kernel/assert.h"
#include "foundation/random/mt_random.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/util/int_hash.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

CRTTI CModelCluster::ms_rtti("CModelCluster", sizeof(CModelCluster), &CAnimModel::ms_rtti);

namespace {

// Nothing reads this variable; it exists so that its initialiser registers the class factory
// during static initialisation.
[[maybe_unused]] const int g_model_cluster_registered = AddSceneLink(RegisterSceneClassFactory<CModelCluster>);

constexpr const char* kSource = "model_cluster";
// Persistent flag of the nodes a cluster gives back.
constexpr uint32_t kExpandedFlag = 0x2;

// Both ends are allowed: 0 and 256 << 20 = 268435456 bytes fit.
bool SizeFits(int32_t size) { return size >= 0 && size <= CModelCluster::kMaxBlobBytes; }

// zlib's deflate packs at most 1032 bytes into one: a larger unpacked size is false.
constexpr int64_t kMaxPackRatio = 1032;
// The packed bytes arrive in pieces of this size, so that a size the file claims is allocated only
// as far as its bytes are there.
constexpr int32_t kBlobPiece = 64 << 10;

// Reads size raw bytes into blob piece by piece → 1, or 0 when the stream runs out.
int ReadBlobPieces(CIStream* stream, int32_t size, std::vector<uint8_t>* blob)
{
    // A size of 150000 arrives as pieces of 65536, 65536 and 18928 bytes, and a size of 0 succeeds
    // with an empty blob. On failure the blob keeps what was allocated so far, and Init releases
    // it.
    blob->clear();
    while (int32_t(blob->size()) < size) {
        const int32_t at = int32_t(blob->size());
        const int32_t piece = std::min(kBlobPiece, size - at);
        blob->resize(size_t(at + piece));
        if (!stream->Read(blob->data() + at, piece))
            return 0;
    }
    return 1;
}

}  // namespace

CModelCluster::CModelCluster(CScene* scene) : CAnimModel(scene)
{
    // The flag and the table are static, so all clusters share one member table.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_num_models", 0, CV_MEMBER_OFFSET(m_num_models), 4, MT_I, MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "geometry/cluster/model_cluster");
}

CSceneObject* CModelCluster::Clone(CScene*, int)
{
    AssertFailed(kSource, __LINE__);
    return nullptr;
}

int CModelCluster::CopyFrom(CSceneObject*)
{
    AssertFailed(kSource, __LINE__);
    return 0;
}

// Empties the whole cluster, merged model included. Build therefore calls it before adopting the
// new model, and Expand only after it has read m_blob and m_num_models.
int CModelCluster::ReleaseBlob()
{
    m_blob.clear();
    // clear keeps the vector's capacity; this asks for the memory itself to be given back.
    m_blob.shrink_to_fit();
    m_blob_size = m_raw_size = m_num_models = 0;
    AdoptModel(nullptr);
    return 1;
}

// ---- the record ----

int CModelCluster::Init(CIStream* stream)
{
    // A cluster that already holds data starts empty, so nothing old survives when the new record
    // lacks a model or packed records.
    ReleaseBlob();
    CLexerGuard lexer(stream);
    int32_t version = 0, has_model = 0, has_blob = 0;
    // The && chain reads the tokens in record order and stops at the first mismatch. It takes the
    // geometry node's record instead of CAnimModel's, as the merged model follows as a block of
    // its own.
    int read = NextTokenOf(stream, TK_LBRACE) && NextTokenOf(stream, TK_INTEGER, &version) &&
               version == kRecordVersion && CGeometryNode::Init(stream) &&
               NextTokenOf(stream, TK_INTEGER, &has_model);
    if (read && has_model) {
        // Held by the unique_ptr until it has been read in full, so a half-read model is destroyed
        // and never adopted.
        auto merged = std::make_unique<CAnimObject>(GetCore());
        read = merged->Init(stream, 0);
        if (read)
            AdoptModel(merged.release());
    }
    read = read && NextTokenOf(stream, TK_INTEGER, &has_blob);
    if (read && has_blob) {
        int32_t blob_size = 0, raw_size = 0, num_models = 0;
        read = NextTokenOf(stream, TK_INTEGER, &blob_size) && NextTokenOf(stream, TK_INTEGER, &raw_size) &&
               NextTokenOf(stream, TK_INTEGER, &num_models);
        // Sizes come from the file: nothing is allocated for a size out of range.
        if (read && (!SizeFits(blob_size) || !SizeFits(raw_size) || num_models < 0 ||
                     int64_t(raw_size) > kMaxPackRatio * int64_t(blob_size))) {
            Error("CModelCluster::Init: packed records of %d bytes (%d unpacked, %d models) refused", blob_size,
                  raw_size, num_models);
            read = 0;
        }
        if (read) {
            read = ReadBlobPieces(stream, blob_size, &m_blob);
            m_blob_size = blob_size;
            m_raw_size = raw_size;
            m_num_models = num_models;
        }
    }
    // A missing closing brace fails the record too, and the release then also drops a merged model
    // that was read correctly.
    if (!read || !NextTokenOf(stream, TK_RBRACE)) {
        ReleaseBlob();
        Error("%s: syntax error", "CModelCluster::Init");
        return 0;
    }
    return 1;
}

// The fields must keep the order in which Init reads them. A flag of 0 leaves out its whole block,
// so the sizes and the count are written only together with the bytes.
int CModelCluster::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream);
    CAnimObject* merged = GetAnimObject();
    const int has_blob = m_blob.empty() ? 0 : 1;
    return stream->Printf("{\n") && stream->WriteInt(kRecordVersion) && CGeometryNode::WriteRecord(stream) &&
           stream->WriteInt(merged ? 1 : 0) && (!merged || merged->Write(stream)) && stream->WriteInt(has_blob) &&
           (!has_blob || (stream->WriteInt(m_blob_size) && stream->WriteInt(m_raw_size) &&
                          stream->WriteInt(m_num_models) && stream->WriteBytes(m_blob.data(), m_blob_size))) &&
           stream->Printf("}\n");
}

// ---- building and expanding ----

int CModelCluster::Build(const std::vector<CAnimModel*>& nodes)
{
    std::vector<CAnimObjectMerger::t_input> inputs;
    for (CAnimModel* node : nodes) {
        // A node without an animated object adds nothing to the merge, yet it is still packed,
        // counted and destroyed below. A node without a parent has its local matrix as its world
        // matrix.
        if (CAnimObject* object = node->GetAnimObject())
            inputs.emplace_back(object, node->GetParent() ? node->GetLinkedWorldTM() : node->GetLocalTM());
    }
    char name[32];
    // The prefix takes 12 characters and the hash 8, so with the terminator 21 of the 32 bytes are
    // used.
    std::snprintf(name, sizeof(name), "mdl_cluster#%08X", WangHash32(GetId()) ^ WangHash32(Random()));
    CAnimObjectMerger merger(GetCore());
    std::unique_ptr<CAnimObject> merged(merger.Merge(inputs, kMergedFormat, name, kMergeMode, kMergeVertexLimit));
    if (!merged)
        return 0;
    // The merge has succeeded, so the old contents can go. If packing fails after this point, the
    // cluster stays empty and the nodes remain untouched.
    ReleaseBlob();

    COStreamMem out;
    out.SetMode(1, &g_TextLexer);
    for (CAnimModel* node : nodes) {
        // Each record follows its quoted factory name, the string token that Expand expects before
        // it calls Init.
        if (!out.Printf("\"%s\"\n", node->GetFactoryName()) || !node->WriteRecord(&out)) {
            Error("CModelCluster::Build: the record of \"%s\" cannot be written", node->GetName() ? node->GetName() : "");
            return 0;
        }
    }
    const uint8_t* raw = nullptr;
    size_t raw_size = 0;
    out.GetFile()->GetData(&raw, &raw_size);
    // packed_size goes into compress as the buffer's capacity, with compressBound giving the worst
    // case, and comes out as the size really used; the vector is then cut to it.
    uLongf packed_size = compressBound(uLong(raw_size));
    std::vector<uint8_t> packed(packed_size);
    if (raw_size > size_t(kMaxBlobBytes) || compress(packed.data(), &packed_size, raw, uLong(raw_size)) != Z_OK) {
        Error("CModelCluster::Build: %zu bytes of model records do not pack", raw_size);
        return 0;
    }
    packed.resize(packed_size);
    m_blob = std::move(packed);
    m_blob_size = int32_t(packed_size);
    m_raw_size = int32_t(raw_size);
    m_num_models = int32_t(nodes.size());

    CScene* scene = GetScene();
    // Done only now that the blob holds the records, as it is the only way back to these nodes.
    // Each node leaves the subdivision and the scene before its deletion, and the caller's
    // pointers are dangling afterwards.
    for (CAnimModel* node : nodes) {
        node->UnmapFromSubdivision(node);
        if (scene)
            scene->RemoveObject(node);
        delete node;
    }
    AdoptModel(merged.release());
    return 1;
}

int CModelCluster::Unpack(std::vector<uint8_t>* raw)
{
    raw->resize(size_t(m_raw_size));
    // uncompress takes the capacity in size and returns the count written, so data that unpacks to
    // fewer bytes than m_raw_size is caught by the comparison.
    uLongf size = uLongf(m_raw_size);
    if (m_blob.empty() ||
        uncompress(raw->data(), &size, m_blob.data(), uLong(m_blob_size)) != Z_OK || size != uLongf(m_raw_size)) {
        Error("CModelCluster::Expand: the packed records of \"%s\" do not unpack to %d bytes",
              GetName() ? GetName() : "", m_raw_size);
        return 0;
    }
    return 1;
}

int CModelCluster::Expand()
{
    // Returns before ReleaseBlob, so a cluster without packed records keeps its merged model.
    if (m_blob.empty())
        return 1;
    std::vector<uint8_t> raw;
    // Owns the new nodes until every record has been read; if one fails, they are all destroyed on
    // return and none has entered the scene.
    std::vector<std::unique_ptr<CAnimModel>> nodes;
    CScene* scene = GetScene();
    int read = Unpack(&raw);
    if (read) {
        CSourceMem source;
        source.SetData(raw.data(), raw.size());
        CIStream stream;
        stream.OpenSource("model_cluster", &source, nullptr, 1);
        stream.PushVersion(kPackedVersion);
        CLexerGuard lexer(&stream);
        for (int32_t i = 0; read && i < m_num_models; ++i) {
            // Each record becomes a CAnimModel; the factory name in front of it is only stepped
            // over.
            std::unique_ptr<CAnimModel> node(NewSceneObject<CAnimModel>(scene));
            read = node && NextTokenOf(&stream, TK_STRING) && node->Init(&stream);
            if (read)
                nodes.push_back(std::move(node));
        }
        stream.PopVersion();
    }
    ReleaseBlob();
    if (!read) {
        Error("CModelCluster::Expand: the clustered models of \"%s\" do not read", GetName() ? GetName() : "");
        return 0;
    }
    std::vector<CAnimModel*> stored;
    for (auto& node : nodes) {
        // A node the scene does not take stays with its unique_ptr and is destroyed at the end,
        // while the others go on and the result is still 1.
        if (!scene->AddObject(node.get())) {
            Error("CModelCluster::Expand: \"%s\" cannot be stored", node->GetName() ? node->GetName() : "");
            continue;
        }
        stored.push_back(node.release());  // the scene's store holds it now
        stored.back()->EstablishSceneLinks();
    }
    // A second pass, so that OnLoaded runs when all the stored nodes are already in the scene and
    // linked.
    for (CAnimModel* node : stored) {
        node->OnLoaded();
        node->SetSysFlags(node->GetSysFlags() | kExpandedFlag);
    }
    return 1;
}
