/*
 * Loads the .db files into value-pair trees and answers dotted-path look-ups through a hash index.
 * Load drops the old data, lets LoadFile append one tree per readable file and then builds the
 * index once; LoadFile alone adds nothing to the index. m_files owns the trees, while m_index
 * holds plain pointers into them. IndexNode and FindNode must build keys and path bytes in the
 * same way, or stored nodes are no longer found.
 */
#include "core/dbase/dbase_impl.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/common/path_text.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/os/timer.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/link_lists.h"

#include <cstring>
#include <set>

namespace {

// Only a-z change, so the result depends neither on the locale nor on bytes above 127.
char UpperAZ(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Appends the name, a-z upper-cased, and the zero byte that ends it.
void AppendPathName(std::string& path, const char* name, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        path += UpperAZ(name[i]);
    // The zero byte keeps name borders apart: "ab.c" becomes AB, 0, C, 0 and "a.bc" becomes A, 0,
    // BC, 0.
    path += '\0';
}

int RegisterGameDatabase(CEngineCore* core)
{
    return RegisterCoreFactory(core, kGameDatabaseFactoryName,
                               [core] { return new CDBaseImpl(core->GetFileSystem()); });
}

const int g_dbase_impl_registered = AddCoreLink(RegisterGameDatabase);

} // namespace

int CDBase::GetString(t_node* node, const char* name, CSharedStr* out)
{
    const char* text = nullptr;
    if (!node->GetString(name, &text))
        return 0;
    *out = text;
    return 1;
}

int CDBase::GetString(t_node* node, const char* name, std::string* out)
{
    const char* text = nullptr;
    if (!node->GetString(name, &text))
        return 0;
    *out = text ? text : "";
    return 1;
}

CDBaseImpl::CDBaseImpl(CFileSystem* fs) : m_fs(fs)
{
    // The initial table: 100 buckets at a load factor of 1.
    m_index.max_load_factor(1.0f);
    m_index.rehash(100);
}

// The arithmetic wraps at 32 bits. "a" gives 5381 * 33 + 65 = 177638, the same as "A". A byte of
// 0xE9 counts as -23.
uint32_t CDBaseImpl::HashStringNoCase(const char* text, size_t length)
{
    uint32_t hash = 5381;
    for (size_t i = 0; i < length; ++i)
        hash = hash * 33 + uint32_t(int32_t(int8_t(UpperAZ(text[i]))));
    return hash;
}

void CDBaseImpl::Clear()
{
    m_index.clear();
    m_indexed = 0;
    m_files.clear();
}

CDBase::t_node* CDBaseImpl::GetFileRoot(int index)
{
    return index >= 0 && index < int(m_files.size()) ? m_files[size_t(index)].root.get() : nullptr;
}

int CDBaseImpl::Load()
{
    // Done before listing, so a failed listing leaves an empty database and not the old one.
    Clear();
    const double start = GetTimeSec();
    CNameList names;
    if (!m_fs || !m_fs->FindFiles(kPattern, names, 0))
        return 0;
    // Archive members are listed with their folder, loose files as bare names; a file both in an
    // archive and loose is one path of the layered file system, loaded once.
    std::set<std::string> seen;
    for (const std::string& name : names) {
        const std::string path =
            UpperCase(name).find(kFolder) == std::string::npos ? std::string(kFolder) + "\\" + name : name;
        // A path is marked as seen even when LoadFile then fails, and the failure does not stop
        // the other files.
        if (seen.insert(UpperCase(NormalizePath(path))).second)
            LoadFile(path.c_str());
    }
    if (!seen.empty())
        Log("%d database file(s) loaded in %.3f second(s)", int(seen.size()), GetTimeSec() - start);
    BuildEndpointsIndex();
    Log("DBase: %d node(s)", GetNumFiles());
    return 1;
}

int CDBaseImpl::LoadFile(const char* path)
{
    CIStream stream;
    if (!m_fs || !stream.Open(path, nullptr, m_fs, 0, 0))
        return 0;
    Log("Processing \"%s\"", path);
    stream.PushLexer(&g_TextLexer);
    auto root = std::make_unique<CCIDValuePair>();
    if (!root->ReadPairs(&stream))
        return 0;
    m_files.push_back(t_file{std::move(root), CSharedStr(path)});
    return 1;
}

void CDBaseImpl::BuildEndpointsIndex()
{
    m_index.clear();
    m_indexed = 0;
    for (t_file& file : m_files) {
        const char* name = file.root->GetName();
        if (!name || !*name) {
            Error("%s: skipping unnamed data container", "CDBaseImpl::BuildEndpointsIndex");
            continue;
        }
        std::string path;
        AppendPathName(path, name, strlen(name));
        IndexNode(file.root.get(), path, HashStringNoCase(name, strlen(name)));
    }
}

void CDBaseImpl::IndexNode(CCIDValuePair* node, std::string& path, uint32_t key)
{
    // A parent is stored before its children and files go in load order, which fixes the entry
    // that FindNode falls back to. With exclusive-or keys "a.b" and "b.a" share one list, and a
    // name that occurs twice cancels out, so "a.b.b" has the key of "a".
    m_index[key].push_back(t_entry{node, path});
    ++m_indexed;
    for (int i = 0; i < node->GetChildCount(); ++i) {
        CCIDValuePair* child = node->GetChild(i);
        const char* name = child->GetName();
        if (!name || !*name) {
            Error("DBase: skipping unnamed database node");
            continue;
        }
        const size_t length = strlen(name);
        const size_t at = path.size();
        AppendPathName(path, name, length);
        IndexNode(child, path, key ^ HashStringNoCase(name, length));
        // path is one buffer for the whole descent; cutting it back removes the child's name
        // before the next sibling is added.
        path.resize(at);
    }
}

CDBase::t_node* CDBaseImpl::FindNode(const char* path)
{
    CV_PERF_MONITOR("CDBaseImpl_FindNode", "DBase");
    if (!path)
        return nullptr;
    // The requested path in the index's form, and its key.
    char wanted[kMaxPathNames * (kMaxNameLength + 1)];
    size_t length = 0;
    uint32_t key = 0;
    int names = 0;
    for (const char* name = path;; ++names) {
        const char* dot = strchr(name, '.');
        const size_t name_length = dot ? size_t(dot - name) : strlen(name);
        // Checked before the name's bytes are written: 16 names of up to 128 characters, each with
        // a zero byte, fill at most the 2064 bytes of wanted.
        if (names == kMaxPathNames || name_length > size_t(kMaxNameLength))
            return nullptr;
        key ^= HashStringNoCase(name, name_length);
        for (size_t i = 0; i < name_length; ++i)
            wanted[length++] = UpperAZ(name[i]);
        wanted[length++] = 0;
        if (!dot)
            break;
        name = dot + 1;
    }
    auto found = m_index.find(key);
    if (found == m_index.end())
        return nullptr;
    for (const t_entry& entry : found->second) {
        // "weapons.pistol.damage" is compared as 8 + 7 + 7 = 22 bytes, zero bytes included, so the
        // names must match in order.
        if (entry.path.size() == length && memcmp(entry.path.data(), wanted, length) == 0)
            return entry.node;
    }
    // Only the key matched here, so a non-null result does not prove that the exact path exists.
    return found->second.front().node;
}

CBaseObject* CDBaseImpl::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    const char* name = nullptr;
    if (path.GetSize() >= 1 && path.GetString(0, &name) && name) {
        if (CCIDValuePair* node = FindNode(name)) {
            *consumed = 1;
            return node;
        }
    }
    return CBaseObject::GetSubObject(path, consumed);
}
