/*
 * Parses and writes a scene file's header and the simulation-state block without building any
 * scene object. Read runs ReadHeader, which fills the name, settings and layers, and then
 * SkipSections, which passes over the rest. Write emits the header tokens in the order ReadHeader
 * takes them, so the two must change together. The lexer guard in each reading or writing entry
 * point has to stand before the first token and gives the stream its former lexer back on every
 * return.
 */
#include "scene/empty_scene.h"

#include "core/attribute/attr_set.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"
#include "game/soundscape/ai_soundscape.h"
#include "scene/graph/lexer_guards.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <ctime>

namespace {

// Reads the next token → true when it has the kind; a STRING's text goes to *text, an
// INTEGER's value to *value.
bool Next(CIStream* stream, int kind, std::string* text = nullptr, int32_t* value = nullptr)
{
    CToken token = stream->NextToken();
    const bool ok = token.kind == kind;
    if (ok && text && token.text)
        *text = token.text;
    if (ok && value)
        *value = token.value.i;
    // Cleared only after text and value are copied out, and on a mismatch too: a wrong token is
    // consumed, not put back.
    token.Clear();
    return ok;
}

// A text-form comment line; binarized streams carry none.
bool Comment(COStream* stream, const char* text)
{
    return stream->IsBinary() || stream->Printf("// %s\n", text);
}

}  // namespace

CEmptyScene::CEmptyScene()
    : m_settings(std::make_unique<CAttributeSet>(this, nullptr, "scene_properties", 0)),
      m_soundscape(std::make_unique<CAISoundscape>(this))
{
}

CEmptyScene::~CEmptyScene() = default;

void* CEmptyScene::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<CGameSceneIface>(this, crc, code))
        return iface;
    return AnswerCoreIface<CSceneIface>(this, crc, code);
}

int CEmptyScene::Read(CIStream* stream, int32_t, int32_t merge)
{
    if (!stream)
        return 0;
    CLexerGuard lexer(stream);
    // -1 has already logged its own message, 0 has not and gets the syntax error below. Version 16
    // gives -1 and so one message, not two.
    const int header = ReadHeader(stream, merge);
    if (header < 0)
        return 0;  // the version message said why
    if (!header || !SkipSections(stream)) {
        Error("%s: syntax error", "CScene::Init");
        return 0;
    }
    return 1;
}

int CEmptyScene::ReadHeader(CIStream* stream, int merge)
{
    std::string name, info;
    int32_t flags = 0, version = 0;
    if (!Next(stream, TK_LBRACE) || !Next(stream, TK_STRING, &name) || !Next(stream, TK_STRING, &info) ||
        !Next(stream, TK_INTEGER, nullptr, &flags) || !Next(stream, TK_INTEGER, nullptr, &version))
        return 0;
    if (version < kOldestVersion) {
        Error("Scene version is %d. At least version %d is needed", version, kOldestVersion);
        return -1;
    }
    if (version > kWrittenVersion) {
        Error("Scene version is %d. At most version %d is read", version, kWrittenVersion);
        return -1;
    }
    if (!merge) {
        m_name = name;
        m_info = info;
        m_flags = uint32_t(flags);
    }
    m_version = version;
    // The settings are read with the scene's version on the stream. Until PopVersion a failure
    // only clears ok, since an early return would leave the version pushed.
    stream->PushVersion(version);
    // A merge still has to consume the settings tokens, so they go into a local set that is
    // dropped on return.
    CAttributeSet merged(this, nullptr, "", 0);
    int ok = (merge ? merged.Read(stream) : m_settings->Read(stream)) ? 1 : 0;
    int32_t kept = 0;
    // A version 5 header has no such integer: kept stays 0 and the layer count follows the
    // settings directly.
    if (ok && version >= 6)
        ok = Next(stream, TK_INTEGER, nullptr, &kept);
    std::vector<t_layer> layers;
    ok = ok && ReadLayers(stream, version, &layers) && Next(stream, TK_RBRACE);
    stream->PopVersion();
    // The kept integer and the layers are stored only once the closing brace has been read; a
    // merge reads and drops them.
    if (ok && !merge) {
        m_kept = kept;
        m_layers = std::move(layers);
    }
    return ok;
}

int CEmptyScene::ReadLayers(CIStream* stream, int32_t version, std::vector<t_layer>* layers)
{
    int32_t count = 0;
    if (!Next(stream, TK_INTEGER, nullptr, &count))
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        t_layer layer;
        // From version 15 a record is integer, name, flags, with the integer dropped; before that
        // it is the name alone and the flags stay 0.
        if (version >= 15) {
            if (!Next(stream, TK_INTEGER) || !Next(stream, TK_STRING, &layer.name) ||
                !Next(stream, TK_INTEGER, nullptr, &layer.flags))
                return 0;
        } else if (!Next(stream, TK_STRING, &layer.name)) {
            return 0;
        }
        // The default layer is left out in any letter case, so a list of default_layer, a and b
        // keeps 2 layers.
        if (strcasecmp(layer.name.c_str(), "default_layer") != 0)
            layers->push_back(layer);
    }
    return 1;
}

int CEmptyScene::SkipSections(CIStream* stream)
{
    for (;;) {
        CToken token = stream->NextToken();
        const int kind = token.kind;
        const bool end = kind == TK_STRING && token.text && !strcasecmp(token.text, "scene_end");
        token.Clear();
        if (kind == TK_EOF || end)
            return 1;
        if (kind != TK_STRING || !SkipTokenBlock(stream))
            return 0;
    }
}

int CEmptyScene::Write(COStream* stream, int32_t, int32_t, int32_t)
{
    if (!stream)
        return 0;
    char date[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    asctime_r(&local, date);
    if (char* newline = std::strchr(date, '\n'))
        *newline = 0;
    COutLexerGuard lexer(stream);
    bool ok = stream->Printf("{\n") && Comment(stream, date) && Comment(stream, "scene name") &&
              stream->WriteString(m_name.c_str()) && Comment(stream, "scene info") &&
              stream->WriteString(m_info.c_str()) && Comment(stream, "scene flags") &&
              stream->Printf("0x%08X\n", m_flags) && Comment(stream, "version") && stream->WriteInt(kWrittenVersion);
    ok = ok && m_settings->Write(stream, 0) && stream->Printf("%d \n", m_kept);
    ok = ok && stream->WriteInt(int32_t(m_layers.size()));
    // Layers go out in the version 15 form whatever version was read: a leading integer, the name,
    // then the flags, 0 for layers from older files.
    for (const t_layer& layer : m_layers)
        ok = ok && stream->WriteInt(1) && stream->WriteString(layer.name.c_str()) && stream->WriteInt(layer.flags);
    return ok && stream->Printf("}\n") && stream->WriteString("scene_end") ? 1 : 0;
}

int CEmptyScene::WriteSimulationState(COStream* stream)
{
    if (!stream)
        return 0;
    COutLexerGuard lexer(stream);
    return stream->WriteString("simulation_state") && stream->Printf("{\n}\n") ? 1 : 0;
}

int CEmptyScene::InitSimulationState(CIStream* stream)
{
    if (!stream)
        return 0;
    CLexerGuard lexer(stream);
    std::string first;
    if (!Next(stream, TK_STRING, &first) || strcasecmp(first.c_str(), "simulation_state") != 0)
        return 1;  // no saved state
    if (Next(stream, TK_LBRACE)) {
        // An empty scene has no objects to restore: any named object is a syntax error.
        for (;;) {
            CToken token = stream->NextToken();
            const int kind = token.kind;
            token.Clear();
            if (kind == TK_RBRACE)
                return 1;
            // Numbers are passed over, so { 3 } still counts as an empty state; end of input
            // before the brace fails.
            if (kind == TK_EOF || kind == TK_STRING)
                break;
        }
    }
    Error("%s: syntax error", "CScene::InitSimulationState");
    return 0;
}

int CEmptyScene::MakeUniqueName(const char* name, std::string* unique)
{
    if (!name || !*name)
        return 0;
    for (const char* at = name; *at; ++at) {
        const unsigned char c = static_cast<unsigned char>(*at);
        // Letters, digits, dot, slash, backslash, underscore and blank pass: props/box_01 is
        // accepted, box#1 is not. The loop stops before the terminator, which strchr would find in
        // any string.
        if (!std::isalnum(c) && !std::strchr("./\\_ ", c))
            return 0;
    }
    *unique = name;
    return 1;
}

int CEmptyScene::BeginSimulation(CGameBase* game)
{
    // A second game is refused while one is set. Null passes and unbinds, after which another game
    // can begin.
    if (game && m_game && m_game != game)
        return 0;
    m_game = game;
    return 1;
}
