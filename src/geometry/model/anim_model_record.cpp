// The model node's records in scene files: the node record (versions 3 to 5,
// text or binarized), the model reference of a scene exported as a model
// file, and the animated-object block of the model file itself.
#include "anim/anim_object.h"
#include "core/core_imports.h"
#include "foundation/common/path_text.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token_text.h"
#include "geometry/lightmap/mesh_lmap.h"
#include "geometry/model/anim_model.h"
#include "scene/graph/lexer_guards.h"
#include "scene/helper/helper_records.h"

#include <string>

// For "oak$red.mdl" with neither file of its own, the base is "oak" and the result is
// "oak.mdl_bin" if the cache has it, else "oak.mdl" without a further check. A name that exists,
// has no '$' or starts with one comes back unchanged.
std::string CAnimModel::ResolveModelFile(const char* path)
{
    CModelCacheIface* cache = Cache();
    // Without a cache no file counts as existing.
    auto exists = [cache](const std::string& file) { return cache && cache->Exists(file.c_str()); };
    const std::string name(path);
    if (exists(ReplaceExtension(name, ".mdl_bin")) || exists(ReplaceExtension(name, ".mdl")))
        return name;
    // A variant ("base$variant") without a file of its own takes its base model.
    const size_t dollar = name.find('$');
    const std::string base = dollar == std::string::npos ? std::string() : name.substr(0, dollar);
    if (base.empty())
        return name;
    const std::string binarized = ReplaceExtension(base, ".mdl_bin");
    return exists(binarized) ? binarized : ReplaceExtension(base, ".mdl");
}

// The tokens are read in a single && chain, so the first failure ends the reading and gives 0.
// Physics comes last because CreatePhysics needs the animated object that the record body loads.
int CAnimModel::Init(CIStream* stream)
{
    CLexerGuard lexer(stream);
    int32_t version = 0;
    const int read = NextTokenOf(stream, TK_LBRACE) && NextTokenOf(stream, TK_INTEGER, &version) &&
                     version >= kOldestVersion && version <= kRecordVersion && ReadRecordBody(stream, version) &&
                     NextTokenOf(stream, TK_RBRACE);
    if (!read) {
        Error("%s: syntax error", "CAnimModel::Init");
        return 0;
    }
    const int occluder = m_anim_obj && m_anim_obj->HasOcclusionMesh();
    // The flag is cleared as well as set, so it matches the model that was just read even if the
    // node had another one before.
    SetRtFlags(occluder ? GetRtFlags() | RT_OCCLUDER_MODEL : GetRtFlags() & ~uint32_t(RT_OCCLUDER_MODEL));
    return CreatePhysics();
}

// The order of the reads is the file format and has to match WriteRecord. Later versions add
// fields at the end: one integer from version 4, the lightmap flag from version 5.
int CAnimModel::ReadRecordBody(CIStream* stream, int32_t version)
{
    std::string path;
    if (!CGeometryNode::Init(stream) || !ReadTokenAsText(stream, &path))
        return 0;
    // A model that cannot be loaded by any means leaves the node without one: no reason to refuse
    // the record.
    LoadModelWithFallback(ResolveModelFile(path.c_str()).c_str());
    // Keeps the path as the record spells it, not the resolved file, so writing the record gives
    // the same path back.
    m_model_name = path.c_str();
    // The integer is read only to get past it; WriteRecord puts 0 there.
    if (version >= 4 && !NextTokenOf(stream, TK_INTEGER))
        return 0;
    // Stays 0 for versions 3 and 4, which then end without a lightmap node.
    int32_t has_lmap_node = 0;
    if (version >= 5 && !NextTokenOf(stream, TK_INTEGER, &has_lmap_node))
        return 0;
    if (!has_lmap_node)
        return 1;
    if (!m_lmap_node)
        m_lmap_node = std::make_unique<CMeshLMap>(this);
    return m_lmap_node->Read(stream);
}

// Writes the newest version whatever version was read. An empty model name is replaced by
// kDummyModel, since the reader expects a path at that place.
int CAnimModel::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream);
    const char* path = m_model_name.GetText() && *m_model_name.GetText() ? m_model_name.GetText() : kDummyModel;
    return stream->Printf("{\n") && stream->WriteInt(kRecordVersion) && CGeometryNode::WriteRecord(stream) &&
           stream->WriteString(path) && stream->WriteInt(0) && stream->WriteInt(m_lmap_node ? 1 : 0) &&
           (!m_lmap_node || m_lmap_node->Write(stream)) && stream->Printf("}\n");
}

// Differs from WriteRecord in the leading factory name, in the extension chosen for the target
// format and in the last 0, which leaves the lightmap node out even if the node has one.
int CAnimModel::WriteModelRef(COStream* stream, int binarized)
{
    COutLexerGuard lexer(stream);
    const char* name = m_model_name.GetText();
    const std::string path = name && *name ? ReplaceExtension(name, binarized ? ".mdl_bin" : ".mdl") : kDummyModel;
    return stream->Printf("\"%s\"\n", kFactoryName) && stream->Printf("{\n") && stream->WriteInt(kRecordVersion) &&
           CGeometryNode::WriteRecord(stream) && stream->WriteString(path.c_str()) && stream->WriteInt(0) &&
           stream->WriteInt(0) && stream->Printf("}\n");
}

// Without an animated object there is no block to write, and the result 0 reports that as a
// failure.
int CAnimModel::WriteAnimObject(COStream* stream)
{
    return m_anim_obj ? m_anim_obj->Write(stream) : 0;
}
