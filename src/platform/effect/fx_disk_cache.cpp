// The compiled-shader and preprocessed-text disk caches: the entry format and
// its reading and writing. An entry, little-endian, field by field: "CVFX",
// the format version, the full key (the key and the versions), the body, then
// the FNV-1a hash of every byte before it. A compiled shader's body: the
// stage, profile, entry point, SPIR-V words, GLSL, constant and sampler slots
// and register count; a preprocessed text's: the text, then each include's
// type, depth, name and hash.
#include "platform/effect/fx_disk_cache.h"

#include <glslang/build_info.h>
#include <spirv_cross_c.h>

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "foundation/kernel/debug_output.h"

namespace {

constexpr char kMagic[4] = {'C', 'V', 'F', 'X'};
constexpr uint32_t kFormatVersion = 1;
// Raised whenever our own translation (registers, GLSL finishing) changes what a compile yields.
constexpr uint32_t kTranslationVersion = 1;

// The folders of entries: the program's own and the shipped ones, of compiled shaders and of texts.
struct t_folders {
    std::string stages, texts, shipped_stages, shipped_texts;
};

t_folders& Folders()
{
    static t_folders folders;
    return folders;
}

std::string FullKey(const std::string& key)
{
    return key + "|glslang " + std::to_string(GLSLANG_VERSION_MAJOR) + "." + std::to_string(GLSLANG_VERSION_MINOR) +
           "." + std::to_string(GLSLANG_VERSION_PATCH) + "|spirv-cross " + std::to_string(SPVC_C_API_VERSION_MAJOR) +
           "." + std::to_string(SPVC_C_API_VERSION_MINOR) + "." + std::to_string(SPVC_C_API_VERSION_PATCH) +
           "|translation " + std::to_string(kTranslationVersion);
}

class CWriter {
public:
    void U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(char(value >> (8 * i)));
    }
    void U64(uint64_t value)
    {
        U32(uint32_t(value));
        U32(uint32_t(value >> 32));
    }
    void Text(const std::string& text)
    {
        U32(uint32_t(text.size()));
        m_bytes += text;
    }
    std::string m_bytes;
};

class CReader {
public:
    explicit CReader(std::string_view bytes) : m_bytes(bytes) {}
    bool U32(uint32_t* value)
    {
        if (m_bytes.size() - m_at < 4)
            return false;
        *value = 0;
        for (int i = 0; i < 4; ++i)
            *value |= uint32_t(uint8_t(m_bytes[m_at + size_t(i)])) << (8 * i);
        m_at += 4;
        return true;
    }
    bool U64(uint64_t* value)
    {
        uint32_t low = 0, high = 0;
        if (!U32(&low) || !U32(&high))
            return false;
        *value = uint64_t(high) << 32 | low;
        return true;
    }
    bool Text(std::string* text)
    {
        uint32_t size = 0;
        if (!U32(&size) || m_bytes.size() - m_at < size)
            return false;
        text->assign(m_bytes.substr(m_at, size));
        m_at += size;
        return true;
    }
    // A count of items of at least `item_bytes` each that the bytes left can hold.
    bool Count(uint32_t* count, size_t item_bytes)
    {
        return U32(count) && *count <= (m_bytes.size() - m_at) / item_bytes;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    std::string_view m_bytes;
    size_t m_at = 0;
};

// The entry of the full key around the body `write` puts.
template <class Write>
std::string Encode(const std::string& full_key, Write write)
{
    CWriter out;
    out.m_bytes.assign(kMagic, sizeof kMagic);
    out.U32(kFormatVersion);
    out.Text(full_key);
    write(out);
    out.U64(FxHash(out.m_bytes));
    return out.m_bytes;
}

void WriteStage(CWriter& out, const t_fx_compiled_stage& stage)
{
    out.U32(uint32_t(stage.stage));
    out.Text(stage.profile);
    out.Text(stage.entry);
    out.U32(uint32_t(stage.spirv.size()));
    for (const uint32_t word : stage.spirv)
        out.U32(word);
    out.Text(stage.glsl);
    out.U32(uint32_t(stage.constants.size()));
    for (const t_fx_constant_slot& slot : stage.constants) {
        out.Text(slot.name);
        out.U32(slot.reg);
        out.U32(slot.count);
    }
    out.U32(uint32_t(stage.samplers.size()));
    for (const t_fx_sampler_slot& slot : stage.samplers) {
        out.Text(slot.name);
        out.U32(slot.reg);
    }
    out.U32(stage.registers);
}

bool ReadStage(CReader& in, t_fx_compiled_stage* read)
{
    uint32_t kind = 0, count = 0;
    bool ok = in.U32(&kind) && kind <= uint32_t(EFxStage::PIXEL) && in.Text(&read->profile) &&
              in.Text(&read->entry) && in.Count(&count, 4);
    read->stage = EFxStage(kind);
    read->spirv.resize(ok ? count : 0);
    for (uint32_t& word : read->spirv)
        ok = ok && in.U32(&word);
    ok = ok && in.Text(&read->glsl) && in.Count(&count, 12);
    read->constants.resize(ok ? count : 0);
    for (t_fx_constant_slot& slot : read->constants)
        ok = ok && in.Text(&slot.name) && in.U32(&slot.reg) && in.U32(&slot.count);
    ok = ok && in.Count(&count, 8);
    read->samplers.resize(ok ? count : 0);
    for (t_fx_sampler_slot& slot : read->samplers)
        ok = ok && in.Text(&slot.name) && in.U32(&slot.reg);
    return ok && in.U32(&read->registers);
}

void WriteText(CWriter& out, const t_fx_cached_text& entry)
{
    out.Text(entry.text);
    out.U32(uint32_t(entry.includes.size()));
    for (const t_fx_cached_include& include : entry.includes) {
        out.U32(include.type);
        out.U32(include.depth);
        out.Text(include.name);
        out.U64(include.hash);
    }
}

bool ReadText(CReader& in, t_fx_cached_text* read)
{
    uint32_t count = 0;
    bool ok = in.Text(&read->text) && in.Count(&count, 20);
    read->includes.resize(ok ? count : 0);
    for (t_fx_cached_include& include : read->includes)
        ok = ok && in.U32(&include.type) && in.U32(&include.depth) && in.Text(&include.name) &&
             in.U64(&include.hash);
    return ok;
}

enum class EDecoded { SOUND, STALE, DAMAGED };

// The entry's body through `read` (which fills a value of its own, taken only when sound).
template <class Read>
EDecoded Decode(std::string_view bytes, const std::string& full_key, Read read)
{
    if (bytes.size() < sizeof kMagic + 8 || bytes.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic))
        return EDecoded::DAMAGED;
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    uint64_t checksum = 0;
    CReader tail(bytes.substr(bytes.size() - 8));
    if (!tail.U64(&checksum) || checksum != FxHash(body))
        return EDecoded::DAMAGED;
    CReader in(body.substr(sizeof kMagic));
    uint32_t version = 0;
    std::string key;
    if (!in.U32(&version) || version != kFormatVersion || !in.Text(&key))
        return EDecoded::STALE;
    if (key != full_key)
        return EDecoded::STALE;
    return read(in) && in.AtEnd() ? EDecoded::SOUND : EDecoded::DAMAGED;
}

bool ReadWholeFile(const std::string& path, std::string* bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes->append(buffer, got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// The entry file of the key in the folder, named by the key alone: an entry of other compiler
// versions is found, read as stale and replaced, instead of lying beside the new one for ever.
std::string EntryPath(const std::string& folder, const std::string& key, const char* extension)
{
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.%s", static_cast<unsigned long long>(FxHash(key)), extension);
    return folder + "/" + name;
}

enum class EFound { NONE, SOUND, BAD };

// The entry of the key at `path` through `read`, its bytes kept in `bytes`; a stale or damaged one
// is logged, `again` saying what is done instead.
template <class Read>
EFound LoadEntry(const std::string& path, const std::string& key, const char* again, Read read, std::string* bytes)
{
    if (!ReadWholeFile(path, bytes))
        return EFound::NONE;
    switch (Decode(*bytes, FullKey(key), read)) {
    case EDecoded::SOUND:
        return EFound::SOUND;
    case EDecoded::STALE:
        DebugPrintf("effect cache: stale entry %s: %s again\n", path.c_str(), again);
        return EFound::BAD;
    case EDecoded::DAMAGED:
        DebugPrintf("effect cache: damaged entry %s: %s again\n", path.c_str(), again);
        return EFound::BAD;
    }
    return EFound::BAD;
}

// Writes the entry's bytes to a temporary file renamed into place → true once it is there.
bool StoreEntry(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        DebugPrintf("effect cache: cannot write %s\n", temporary.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        DebugPrintf("effect cache: cannot write %s\n", path.c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The sound entry of the key through `read` → true, `from` (when given) set to its file: the
// user's folder's entry, else the shipped folder's. A shipped entry taken in place of a stale or
// damaged entry of the user's replaces that one.
template <class Read>
bool LoadLayered(const std::string& user, const std::string& shipped, const std::string& key, const char* extension,
                 const char* again, Read read, std::string* from = nullptr)
{
    std::string bytes;
    EFound found = EFound::NONE;
    const std::string user_path = user.empty() ? std::string() : EntryPath(user, key, extension);
    if (!user.empty())
        found = LoadEntry(user_path, key, again, read, &bytes);
    std::string path = user_path;
    if (found != EFound::SOUND) {
        path = shipped.empty() ? std::string() : EntryPath(shipped, key, extension);
        bytes.clear();
        if (path.empty() || LoadEntry(path, key, again, read, &bytes) != EFound::SOUND)
            return false;
        if (found == EFound::BAD)
            StoreEntry(user_path, bytes);
    }
    if (from)
        *from = path;
    return true;
}

}  // namespace

void FxSetDiskCacheFolder(const std::string& folder)
{
    Folders().stages = folder;
}

const std::string& FxDiskCacheFolder()
{
    return Folders().stages;
}

std::string FxCachedStagePath(const std::string& key)
{
    return EntryPath(Folders().stages, key, "fxc");
}

void FxSetShippedCacheFolder(const std::string& folder)
{
    Folders().shipped_stages = folder;
}

bool FxLoadCachedStage(const std::string& key, t_fx_compiled_stage* stage)
{
    t_fx_compiled_stage read;
    if (!LoadLayered(Folders().stages, Folders().shipped_stages, key, "fxc", "compiled", [&](CReader& in) {
            read = {};
            return ReadStage(in, &read);
        }))
        return false;
    *stage = std::move(read);
    return true;
}

bool FxStoreCachedStage(const std::string& key, const t_fx_compiled_stage& stage)
{
    return !Folders().stages.empty() &&
           StoreEntry(FxCachedStagePath(key), Encode(FullKey(key), [&](CWriter& out) { WriteStage(out, stage); }));
}

void FxSetTextCacheFolder(const std::string& folder)
{
    Folders().texts = folder;
}

std::string FxCachedTextPath(const std::string& key)
{
    return EntryPath(Folders().texts, key, "fxp");
}

void FxSetShippedTextCacheFolder(const std::string& folder)
{
    Folders().shipped_texts = folder;
}

bool FxLoadCachedText(const std::string& key, t_fx_cached_text* entry, std::string* from)
{
    t_fx_cached_text read;
    if (!LoadLayered(Folders().texts, Folders().shipped_texts, key, "fxp", "preprocessed", [&](CReader& in) {
            read = {};
            return ReadText(in, &read);
        }, from))
        return false;
    *entry = std::move(read);
    return true;
}

bool FxStoreCachedText(const std::string& key, const t_fx_cached_text& entry)
{
    return !Folders().texts.empty() &&
           StoreEntry(FxCachedTextPath(key), Encode(FullKey(key), [&](CWriter& out) { WriteText(out, entry); }));
}
