// Model streams of animated objects: the reader (Init), the writer (Write),
// the model-file lookup with its conversion of text models into ".mdl_bin",
// and the per-model ".cfg" configuration.
#include "anim/anim_engine.h"
#include "anim/anim_imports.h"
#include "anim/anim_lexer.h"
#include "anim/anim_object.h"
#include "anim/manim_tokens.h"
#include "core/server/engine_core.h"
#include "core/translator/resource_translator.h"
#include "foundation/common/path_text.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/strings/crc32.h"
#include "foundation/values/value_pair.h"
#include "mesh/meshes/dmesh.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>

namespace {

// Newest stream layout: Write stamps this number and Init accepts 1 up to it. Init reads the
// trailing integer from version 2 on, the trailing number from 3, part flags from 4 and collision
// shapes from 7, so a layout change needs a new number and a matching test in Init.
constexpr int kModelVersion = 7;
constexpr const char* kInit = "CAnimObject::Init";
constexpr const char* kModelFolder = "DATA\\MODELS\\";
constexpr int kMaxLodDepth = 3;

// Eight upper-case hex digits with leading zeros and an underscore: 0x1A2B gives "00001A2B_". That
// is nine characters plus the terminator, so the buffer of 16 is enough.
std::string HexPrefix(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08X_", value);
    return text;
}

CRefObjServer* MeshServer(CEngineCore* core)
{
    CAnimEngineIface* engine = core ? core->GetAnimEngine() : nullptr;
    return engine ? engine->GetMeshServer() : nullptr;
}

// Null when there is no core, engine or server, when the name is unknown, or when the resource is
// not a CMesh. Init adds its own reference to a result that a part keeps.
CMesh* FindMeshResource(CEngineCore* core, const std::string& name)
{
    CRefObjServer* server = MeshServer(core);
    return server ? dynamic_cast<CMesh*>(server->Find(name.c_str())) : nullptr;
}

// The tag after the first "$" of a mesh name, upper-cased ("" without one).
std::string MeshTag(const std::string& name)
{
    const size_t dollar = name.find('$');
    return dollar == std::string::npos ? std::string() : UpperCase(name.substr(dollar + 1));
}

// A text shorter than the prefix fails at its terminator, so "DATA" does not start with
// "DATA\MODELS".
bool StartsWithNoCase(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// Mesh and shape bodies are read and written with the foundation's plain lexers (the model's own
// tokens use the animation vocabulary, whose braces are other kinds).
class CPlainLexerScope {
public:
    explicit CPlainLexerScope(CIStream* stream) : m_in(stream)
    {
        m_in->PushLexer(m_in->IsBinary() ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer);
    }
    explicit CPlainLexerScope(COStream* stream) : m_out(stream) { m_out->PushLexer(&g_TextLexer); }
    // Exactly one of the two pointers is set by the constructors, so a null m_in means that the
    // lexer was pushed on the output stream. Scopes must end in reverse order of their creation,
    // which block scoping ensures.
    ~CPlainLexerScope()
    {
        if (m_in)
            m_in->PopLexer();
        else
            m_out->PopLexer();
    }
    CPlainLexerScope(const CPlainLexerScope&) = delete;
    CPlainLexerScope& operator=(const CPlainLexerScope&) = delete;

private:
    CIStream* m_in = nullptr;
    COStream* m_out = nullptr;
};

int ReadMeshBody(CMesh* mesh, CIStream* stream)
{
    CPlainLexerScope lexer(stream);
    return mesh->Init(stream);
}

int SkipShapeBody(CIStream* stream)
{
    CPlainLexerScope lexer(stream);
    return SkipTokenBlock(stream) ? 1 : 0;
}

} // namespace

// Returns 1 when the entry was consumed, 0 on a stream error, and -1 when the body was skipped
// because no shape could be made. Init aborts on 0 but only counts -1. A result of 1 does not
// promise a new entry in m_cd_shapes, since an unusable shape is released and still counts as
// read.
int CAnimObject::ReadCDShape(CIStream* stream, const std::string& prefix, const std::map<std::string, CMesh*>& meshes)
{
    const t_manim_token name = ReadManimToken(stream);
    if (!name.Is(TK_STRING))
        return 0;
    const std::string resource = prefix + name.text;
    IAnimShapeService* service = GetAnimShapeService();
    if (CBaseObject* shared = service ? service->AcquireShape(m_core, resource.c_str()) : nullptr) {
        // The shape already exists under this name, so the body is only skipped to bring the
        // stream to the next entry. The acquired reference either moves into m_cd_shapes or is
        // given back on each path.
        if (!SkipShapeBody(stream)) {
            service->ReleaseShape(m_core, shared);
            return 0;
        }
        if (service->IsShapeUsable(shared))
            m_cd_shapes.push_back(shared);
        else
            service->ReleaseShape(m_core, shared);
        return 1;
    }
    CBaseObject* shape = service ? service->CreateShape(m_core, resource.c_str(), name.text.c_str()) : nullptr;
    if (!shape)
        return SkipShapeBody(stream) ? -1 : 0;
    // The shape body names meshes as the model does, without the file prefix, so they are resolved
    // through the map Init filled. The lambda refers to that map and must not outlive this call.
    const IAnimShapeService::t_mesh_lookup lookup = [&meshes](const char* mesh_name) -> CMesh* {
        auto found = mesh_name ? meshes.find(mesh_name) : meshes.end();
        return found != meshes.end() ? found->second : nullptr;
    };
    int read = 0;
    {
        CPlainLexerScope lexer(stream);
        read = service->ReadShape(shape, stream, lookup);
    }
    // A failed read is a stream error and yields 0. A shape that was read but is unusable or
    // cannot be registered is dropped, and the model goes on loading.
    if (!read || !service->IsShapeUsable(shape) || !service->RegisterShape(m_core, shape)) {
        service->ReleaseShape(m_core, shape);
        return read ? 1 : 0;
    }
    m_cd_shapes.push_back(shape);
    return 1;
}

// Reads the sections in the order Write emits them: version, sequencer, meshes, collision shapes,
// parts and trailer. A return of 0 can leave the object partly filled, so the caller has to
// discard it, as LoadModelFile does.
int CAnimObject::Init(CIStream* stream, int load_flag)
{
    const char* file = stream->GetName() ? stream->GetName() : "";
    // Holds the animation vocabulary for the whole method. Mesh and shape bodies push a plain
    // lexer on top of it and pop it again before the next model token is read.
    CAnimLexerScope lexer(stream);
    auto syntax_error = [&] {
        Error("%s: syntax error on line %d in \"%s\"", kInit, stream->GetLine(), file);
        return 0;
    };
    t_manim_token version = ReadManimToken(stream);
    if (!version.Is(TK_INTEGER) || version.integer < 1 || version.integer > kModelVersion)
        return syntax_error();
    // Without a core there is no sequencer and the load ends just below, so the later code uses
    // m_core without testing it.
    CFactoryObject* made = m_core ? m_core->CreateObject("anim_sequencer") : nullptr;
    m_sequencer.reset(dynamic_cast<CAnimSequencer*>(made));
    if (!m_sequencer) {
        delete made;
        Error("%s: no \"anim_sequencer\" factory", kInit);
        return 0;
    }
    if (!m_sequencer->Load(stream))
        return syntax_error();
    // The checksum of the upper-cased file name keeps equal mesh names of different models apart,
    // while paths that differ only in letter case get the same prefix and share resources.
    const std::string prefix = HexPrefix(Crc32(UpperCase(file).c_str()));

    // Meshes.
    t_manim_token count = ReadManimToken(stream);
    if (!count.Is(TK_INTEGER) || count.integer < 0)
        return syntax_error();
    std::map<std::string, std::string> deformable_names;
    std::map<std::string, CMesh*> load_meshes;  // by the name in the model, for the shapes
    for (int32_t i = 0; i < count.integer; ++i) {
        std::string name, class_name;
        if (!ReadManimName(stream, &name) || !ReadManimName(stream, &class_name))
            return syntax_error();
        if (class_name == "tmesh")
            class_name = "d3dmesh";
        if (class_name != "d3dmesh" && class_name != "dmesh")
            return syntax_error();
        std::string resource = prefix + name;
        // A deformable mesh is bound to this object's own sequencer further down, so its name gets
        // IdentityPrefix() on top of the file prefix. The full name is remembered because the
        // parts know the mesh only by its short name.
        if (class_name == "dmesh") {
            resource = IdentityPrefix() + resource;
            deformable_names[name] = resource;
        }
        CFactoryObject* made_mesh = m_core->CreateObject(class_name.c_str());
        std::unique_ptr<CMesh> mesh(dynamic_cast<CMesh*>(made_mesh));
        if (!mesh) {
            delete made_mesh;
            Error("%s: no \"%s\" factory", kInit, class_name.c_str());
            return 0;
        }
        // The registered mesh is what shapes and parts will use. Reading the body is still needed
        // to move the stream on to the next entry, and the scratch mesh is deleted at the end of
        // this pass.
        if (CMesh* shared = FindMeshResource(m_core, resource)) {
            // Shared: the body is read into a scratch mesh and dropped.
            if (!ReadMeshBody(mesh.get(), stream))
                return syntax_error();
            load_meshes[name] = shared;
            continue;
        }
        // Set before the body is read, so the option is already in force while the mesh
        // initializes.
        if (load_flag)
            mesh->SetOptions(mesh->GetOptions() | CMesh::OPTION_KEEP_MATERIAL_ORDER);
        // The resource name carries the prefix and serves lookups; the part name stays as in the
        // model, and Write stores that one because the prefix depends on the file name.
        mesh->SetName(resource.c_str());
        mesh->SetPartName(name.c_str());
        if (!ReadMeshBody(mesh.get(), stream))
            return syntax_error();
        const std::string tag = MeshTag(name);
        // A prefix test: "floor$navigation_mesh01" has the tag "NAVIGATION_MESH01" and matches.
        // The option set here is turned into part flags when the parts are read.
        if (tag.rfind("NAVIGATION_MESH", 0) == 0)
            mesh->SetOptions(mesh->GetOptions() | CMesh::OPTION_NAVIGATION_MESH);
        else if (tag.rfind("CAMERA_MESH", 0) == 0)
            mesh->SetOptions(mesh->GetOptions() | CMesh::OPTION_CAMERA_MESH);
        if (auto* skinned = dynamic_cast<CDMesh*>(mesh.get())) {
            // Binding needs the sequencer loaded above, which is why the skeleton precedes the
            // meshes in the stream. A failed binding rejects the whole model.
            if (!skinned->BindSkeleton(m_sequencer.get()))
                return syntax_error();
            skinned->Deform(1, -1);
            m_flags |= FLAG_SKINNED;
        }
        // ReportPartMeshObjects returns at once when this flag is clear, so models without mesh
        // attachments cost it nothing.
        if (mesh->GetAttachment())
            m_flags |= FLAG_OCCLUSION_MESH;
        // From here m_meshes holds a counted reference. Until the release below the unique_ptr
        // owns the mesh, so each early return above deletes it.
        mesh->AddRef();
        load_meshes[name] = mesh.get();
        m_meshes.push_back(mesh.release());
    }

    // Collision shapes.
    if (version.integer >= 7) {
        t_manim_token shapes = ReadManimToken(stream);
        if (!shapes.Is(TK_INTEGER) || shapes.integer < 0)
            return syntax_error();
        int32_t skipped = 0;
        for (int32_t i = 0; i < shapes.integer; ++i) {
            const int read = ReadCDShape(stream, prefix, load_meshes);
            if (!read)
                return syntax_error();
            skipped += read < 0 ? 1 : 0;
        }
        if (skipped > 0)
            Log("Warning: %s: \"%s\": %d collision shape(s) skipped; the physics engine makes none", kInit, file,
                skipped);
    }

    // Parts.
    count = ReadManimToken(stream);
    if (!count.Is(TK_INTEGER) || count.integer < 0)
        return syntax_error();
    for (int32_t i = 0; i < count.integer; ++i) {
        auto part = std::make_unique<t_part>();
        // The index is the position in the file, not in m_parts. If the second of three parts is
        // dropped, m_parts[1] has index 2.
        part->index = i;
        std::string name, mesh_name;
        if (!ReadManimName(stream, &name) || !ReadManimName(stream, &mesh_name))
            return syntax_error();
        if (version.integer >= 4) {
            t_manim_token flags = ReadManimToken(stream);
            if (!flags.Is(TK_INTEGER))
                return syntax_error();
            part->m_flags = uint32_t(flags.integer);
        }
        // The stream holds only the first 12 of 16 elements. The identity supplies the last row, 0
        // 0 0 1.
        part->local.SetIdentity();
        for (int k = 0; k < 12; ++k)
            if (!ReadManimNumber(stream, &part->local.m[k]))
                return syntax_error();
        // Parts need inv_local, so a matrix without an inverse rejects the model instead of only
        // dropping the part.
        if (!std::isfinite(part->local.m[0]) || !Matrix44Inverse(part->local, part->inv_local))
            return syntax_error();
        part->local_is_identity = MatrixIsIdentity(part->local);
        part->name = name.c_str();
        part->mesh_name = mesh_name.c_str();
        auto deformable = deformable_names.find(mesh_name);
        part->mesh = FindMeshResource(m_core, deformable != deformable_names.end() ? deformable->second
                                                                                   : prefix + mesh_name);
        // A missing mesh costs only this part. The check stands before AddRef, so the dropped part
        // holds no reference, and m_parts contains only parts with a mesh, which Write relies on.
        if (!part->mesh) {
            Error("Model \"%s\" is invalid", file);
            Error("%s: part \"%s\" without mesh \"%s\" is dropped", kInit, name.c_str(), mesh_name.c_str());
            continue;
        }
        part->mesh->AddRef();
        part->bone = m_sequencer->FindBone(name.c_str());
        // The part is kept without a bone, but CollectNodeAtoms and ListMeshesForZFill pass over
        // it.
        if (!part->bone)
            Error("%s: \"%s\" cannot bound geometry node %s to anim sequencer", kInit, file, name.c_str());
        const uint32_t options = part->mesh->GetOptions();
        // PART_NOT_VISITED belongs to the hidden mask of the renderer, so navigation and camera
        // meshes are loaded but not drawn. Navigation is tested first and wins if both options are
        // set.
        if ((options & CMesh::OPTION_NAVIGATION_MESH) == CMesh::OPTION_NAVIGATION_MESH)
            part->m_flags |= PART_NOT_VISITED | PART_NAVIGATION;
        else if ((options & CMesh::OPTION_CAMERA_MESH) == CMesh::OPTION_CAMERA_MESH)
            part->m_flags |= PART_NOT_VISITED;
        m_parts.push_back(std::move(part));
    }
    // Both trailing values are consumed and dropped. The version test comes first in each
    // condition, so older streams are not read past their end.
    if (version.integer >= 2 && !ReadManimToken(stream).Is(TK_INTEGER))
        return syntax_error();
    float ignored = 0.0f;
    if (version.integer >= 3 && !ReadManimNumber(stream, &ignored))
        return syntax_error();

    if (!m_sequencer->GetRootBone() || !m_sequencer->GetRootNodeName())
        return 0;
    m_root = std::make_unique<t_node>();
    if (!BuildHierarchy(m_root.get(), m_sequencer->GetRootNodeName()))
        return 0;
    InvalidatePoseCache();
    GetFrameAABB(&m_load_box_min, &m_load_box_max);
    // Runs last because "no_cd_shapes" releases the shapes loaded above. The result is ignored: a
    // model without a readable configuration is still valid.
    LoadConfig(file);
    return 1;
}

// Emits the newest layout whatever version was loaded, so the order here must match Init step by
// step. Parts that Init dropped are absent from the output. Any failed write returns 0 and leaves
// the stream incomplete.
int CAnimObject::Write(COStream* stream)
{
    if (!m_sequencer)
        return 0;
    CAnimLexerScope lexer(stream);
    if (!stream->WriteInt(kModelVersion) || !m_sequencer->Save(stream) || !stream->WriteInt(int32_t(m_meshes.size())))
        return 0;
    for (CMesh* mesh : m_meshes) {
        if (!stream->WriteString(mesh->GetPartName()))
            return 0;
        CPlainLexerScope mesh_lexer(stream);
        if (!mesh->Save(stream))
            return 0;
    }
    if (!stream->WriteInt(int32_t(m_cd_shapes.size())))
        return 0;
    for (CBaseObject* shape : m_cd_shapes) {
        IAnimShapeService* service = GetAnimShapeService();
        // Without a service the name stays null and the write fails, so the call to WriteShape
        // below has a service.
        const char* name = service ? service->GetShapeSourceName(shape) : nullptr;
        if (!name || !stream->WriteString(name))
            return 0;
        CPlainLexerScope shape_lexer(stream);
        if (!service->WriteShape(shape, stream))
            return 0;
    }
    if (!stream->WriteInt(int32_t(m_parts.size())))
        return 0;
    for (auto& part : m_parts) {
        int ok = stream->WriteString(part->name.GetText()) && stream->WriteString(part->mesh->GetPartName()) &&
                 stream->WriteInt(int32_t(part->m_flags));
        for (int k = 0; k < 12 && ok; ++k)
            ok = stream->WriteFloat(part->local.m[k]);
        if (!ok)
            return 0;
    }
    // The trailer Init expects from versions 2 and 3 on; it reads both values and ignores them.
    return stream->WriteInt(0) && stream->WriteFloat(-1.0f);
}

// Refuses null, an empty path and any component that is exactly "..". So "a\..\b" is refused,
// while "a..b" and "..." pass, as do empty components from doubled separators. Absolute paths pass
// here as well; LoadModelFile tests for those itself.
int CAnimObject::IsSafeModelPath(const char* path)
{
    if (!path || !*path)
        return 0;
    const char* part = path;
    while (*part) {
        const size_t length = strcspn(part, "\\/");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return 0;
        part += length;
        if (*part)
            ++part;
    }
    return 1;
}

namespace {

// Writes the object binarized into a temporary file beside the target and renames it into
// place → 1; 0 when any step failed (the temporary file may stay behind).
int WriteBinaryModel(CAnimObject& object, CMultiFileSystem* files, const std::string& target)
{
    if (!files)
        return 0;
    COStreamMem out;
    out.SetMode(1, &g_AnimSeqLexer);
    if (!object.Write(&out))
        return 0;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    const std::string temporary = target + ".tmp";
    FSHandle file = files->Open(temporary.c_str(), "wb");
    if (!file)
        return 0;
    // A short write is noted but not returned at once, so that the handle is closed first. The
    // target is replaced only when both the write and the close succeeded.
    const bool written = files->Write(bytes, 1, length, file) == length;
    if (!files->Close(file) || !written)
        return 0;
    return files->Rename(temporary.c_str(), target.c_str());
}

} // namespace

// With a nonzero prefix the path is taken relative to the models folder and must not be absolute.
// The caller owns the result. Null means a refused path, no stream, or a failed Init, and a
// missing file gives no message here.
CAnimObject* CAnimObject::LoadModelFile(const char* path, CEngineCore* core, int prefix, int* converted,
                                        int load_flag)
{
    if (converted)
        *converted = 0;
    if (!core || !path)
        return nullptr;
    const bool absolute = path[0] == '\\' || path[0] == '/' || IsWindowsDrivePath(path);
    if (!IsSafeModelPath(path) || (prefix && absolute)) {
        core->Error("CAnimObject::LoadModelFile: model path \"%s\" refused", path);
        return nullptr;
    }
    const std::string full = prefix ? std::string(kModelFolder) + path : std::string(path);
    const t_path_parts parts = SplitPath(full);
    const int binary = strcasecmp(parts.ext.c_str(), ".mdl_bin") == 0;
    CResourceTranslator* translator = core->GetResourceTranslator();
    std::unique_ptr<CIStream> stream =
        translator ? translator->Translate(full.c_str(), binary) : core->CreateIStream(full.c_str(), binary, 0);
    if (!stream)
        return nullptr;
    auto object = std::make_unique<CAnimObject>(core);
    if (!object->Init(stream.get(), load_flag))
        return nullptr;
    stream.reset();
    // Any extension other than ".mdl_bin" counts as text and is converted beside its source:
    // "DATA\MODELS\box.mdl" gives "DATA\MODELS\box.mdl_bin". A failed write is only a warning,
    // since the object itself is complete.
    if (!binary) {
        const std::string target = parts.drive + parts.dir + parts.name + ".mdl_bin";
        if (WriteBinaryModel(*object, core->GetFileSystem(), target)) {
            if (converted)
                *converted = 1;
        } else {
            object->Log("Warning: CAnimObject::LoadModelFile: \"%s\" could not be written", target.c_str());
        }
    }
    // Comes after the conversion, so Write sees the meshes as they were loaded.
    if (!load_flag)
        object->ReleaseNavigationBuffers();
    return object.release();
}

// Tries the binary model first and falls back to the text one, whose load writes the binary for
// the next call. The fallback also runs when a binary exists but Init rejects it. Ages are not
// compared here, so an edited text model is not picked up while its binary loads.
CAnimObject* CAnimObject::CreateFromModelFile(const char* path, CEngineCore* core)
{
    if (!path)
        return nullptr;
    const int prefix = StartsWithNoCase(path, "DATA\\MODELS") ? 0 : 1;
    if (CAnimObject* object = LoadModelFile(ReplaceExtension(path, ".mdl_bin").c_str(), core, prefix, nullptr, 0))
        return object;
    return LoadModelFile(ReplaceExtension(path, ".mdl").c_str(), core, prefix, nullptr, 1);
}

int CAnimObject::LoadConfig(const char* model_path)
{
    if (!m_core || !model_path)
        return 0;
    const std::unique_ptr<CIStream> stream = m_core->CreateIStream(ReplaceExtension(model_path, ".cfg").c_str(), 0, 0);
    if (!stream)
        return 0;
    CCIDValuePair config;
    stream->PushLexer(&g_TextLexer);
    const int read = config.ReadPairs(stream.get());
    stream->PopLexer();
    if (!read)
        return 0;
    config.GetFloat("max_visibility_dist", &max_visibility_dist);
    // A LOD may have LODs of its own; a configuration naming its own model (or a cycle of them)
    // would nest without end, so nesting stops at a fixed depth.
    static int s_depth = 0;
    // The destructor lowers the counter on every way out, including the break below, so a refused
    // nesting does not disturb later loads.
    struct t_depth {
        t_depth() { ++s_depth; }
        ~t_depth() { --s_depth; }
    } depth;
    const t_path_parts parts = SplitPath(model_path);
    for (int n = 0; n < 5; ++n) {
        const std::string key = "lod" + std::to_string(n);
        const char* file = nullptr;
        float distance = 0.0f;
        // An entry needs both the file and its distance. Gaps close up: with only "lod0" and
        // "lod2" given, the latter becomes m_lods[1].
        if (!config.GetString(key.c_str(), &file) || !file || !config.GetFloat((key + "_dist").c_str(), &distance))
            continue;
        // The outermost model runs at depth 1, so models at depths 1 to 3 load their LODs. A model
        // at depth 4 is itself loaded, but its own LOD entries end here.
        if (s_depth > kMaxLodDepth) {
            Error("CAnimObject::LoadConfig: \"%s\": LODs nested deeper than %d are not loaded", model_path,
                  kMaxLodDepth);
            break;
        }
        const std::string lod_path = parts.drive + parts.dir + file;
        // The name from the configuration is checked before use and is relative to the folder of
        // the model. Prefix 0 is passed because lod_path already contains that folder.
        CAnimObject* lod = IsSafeModelPath(file) ? LoadModelFile(lod_path.c_str(), m_core, 0, nullptr, 0) : nullptr;
        if (!lod) {
            Error("Error loading %s", file);
            continue;
        }
        m_lods.push_back({std::unique_ptr<CAnimObject>(lod), distance});
    }
    if (config.Has("no_cd_shapes")) {
        ReleaseCDShapes();
        m_flags |= FLAG_NO_CD_SHAPES;
    }
    return 1;
}
