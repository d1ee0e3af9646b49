/*
 * Reads, checks and saves an actor record and manages the one graph reference that goes with it.
 * Init drops what an earlier read left, takes the two names, fills an empty folder from the
 * stream's own name and asks the server for the graph at the joined path. A failed load leaves the
 * graph pointer null, which is the state Validate later reports.
 */
#include "cinematics/cine/cine_actor.h"

#include "core/core_imports.h"
#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"

#include <cctype>

CRTTI CCinematicsActor::ms_rtti("CCinematicsActor", sizeof(CCinematicsActor), &CHelperObject::ms_rtti);

namespace {

// Runs during static initialisation for its side effect on the link list; the value itself is not
// read.
[[maybe_unused]] const int g_cine_actor_registered = AddSceneLink(RegisterSceneClassFactory<CCinematicsActor>);

bool IsActorPathSeparator(char c) { return c == '\\' || c == '/'; }

// A STRING or IDENTIFIER token → true with its text.
bool ReadActorName(CIStream* stream, CSharedStr* text)
{
    CToken token = stream->NextToken();
    const bool ok = token.kind == TK_STRING || token.kind == TK_IDENTIFIER;
    if (ok)
        *text = CSharedStr(token.text ? token.text : "");
    token.Clear();
    return ok;
}

}  // namespace

std::string ActorFolderOfStream(const char* stream_name, const char* root_dir)
{
    std::string name = stream_name ? stream_name : "";
    const std::string root = root_dir ? root_dir : "";
    // The size test keeps name[i] in range below, and an empty root never matches.
    bool under_root = !root.empty() && name.size() >= root.size();
    for (size_t i = 0; under_root && i < root.size(); ++i) {
        const char a = name[i], b = root[i];
        // The casts matter because tolower is undefined for negative char values.
        under_root = IsActorPathSeparator(a) ? IsActorPathSeparator(b)
                                             : std::tolower(static_cast<unsigned char>(a)) ==
                                                   std::tolower(static_cast<unsigned char>(b));
    }
    if (under_root)
        name.erase(0, root.size());
    if (!name.empty() && IsActorPathSeparator(name[0]))
        name.erase(0, 1);
    // With root "C:\Data", the name "c:/data/cine/a.scn" has become "cine/a.scn" here and yields
    // "cine/".
    const size_t last = name.find_last_of("\\/");
    return last == std::string::npos ? std::string() : name.substr(0, last + 1);
}

CCinematicsActor::CCinematicsActor(CScene* scene) : CHelperObject(scene) {}

CCinematicsActor::~CCinematicsActor()
{
    // Observers are told while the graph is still held, so they can let go of it first.
    NotifyDestroyed();
    ReleaseGraph();
}

void CCinematicsActor::ReleaseGraph()
{
    if (!m_graph)
        return;
    CEngineCore* core = GetCore();
    // Without a core or server the release is skipped, but the pointer is still cleared, so a
    // second call does nothing.
    if (CMAnimServerIface* server = core ? core->GetMAnimServer() : nullptr)
        server->Release(m_graph);
    m_graph = nullptr;
}

std::string CCinematicsActor::GetPath() const { return std::string(GetFolder()) + GetFileName(); }

int CCinematicsActor::Init(CIStream* stream)
{
    CLexerGuard lexer(stream);
    // Done before the first token, so a record that fails to parse leaves no graph from an earlier
    // read.
    ReleaseGraph();
    m_file_name = CSharedStr();
    m_folder = CSharedStr();
    int32_t version = 0;
    if (!ReadHelperRecordHead(this, stream, &version) || !ReadActorName(stream, &m_file_name) ||
        !ReadActorName(stream, &m_folder))
        return 0;
    CEngineCore* core = GetCore();
    // Must come before GetPath, which puts nothing between folder and file name; the derived
    // folder keeps its last separator for that. It is stored in the member, so WriteRecord saves
    // it too.
    if (!*m_folder.GetTextOrEmpty())
        m_folder = CSharedStr(ActorFolderOfStream(stream->GetName(), core ? core->GetRootDir() : "").c_str());
    const std::string path = GetPath();
    CMAnimServerIface* server = core ? core->GetMAnimServer() : nullptr;
    m_graph = server ? server->Load(path.c_str(), 0, 0) : nullptr;
    if (!m_graph)
        Error("error loading \"%s\"", path.c_str());
    return NextTokenOf(stream, TK_RBRACE) ? 1 : 0;
}

int CCinematicsActor::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream);
    if (!WriteHelperRecordHead(this, stream, kRecordVersion))
        return 0;
    // Escaped as the reader takes them back: a folder ending in a backslash survives a save.
    const int escapes = stream->SetStringEscapes(1);
    const bool written = stream->WriteString(GetFileName()) && stream->WriteString(GetFolder());
    // Put back even when a write failed, so the caller's setting survives.
    stream->SetStringEscapes(escapes);
    return written && stream->Printf("}\n") ? 1 : 0;
}

int CCinematicsActor::Validate(CBaseObject* log)
{
    int ok = CHelperObject::Validate(log);
    if (!m_graph) {
        log->Error("\"%s\" cinematics \"%s%s\" cannot be loaded", GetName() ? GetName() : "", GetFolder(),
                   GetFileName());
        ok = 0;
    }
    return ok;
}
