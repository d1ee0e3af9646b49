// Reading the sound-shader files DATA\SOUNDS\*.vsnd_def: a sequence of
// shaders, each a name and a braced list of fields, as text or binarized
// tokens through the core's resource translator.
#include "sound/system/sound_shader.h"
#include "sound/system/sound_system.h"

#include "core/server/engine_core.h"
#include "core/translator/resource_translator.h"
#include "foundation/common/path_text.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/os/ui.h"
#include "foundation/strings/crc32.h"

#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr const char* kPattern = "DATA\\SOUNDS\\*.vsnd_def";
// A binarized token stream begins with the kind byte of its first token: a value, a word or an
// opening brace (1-8), which no text begins with.
constexpr int kFirstBinarizedKind = TK_INTEGER;
constexpr int kLastBinarizedKind = TK_LBRACE;

// A token whose text goes with it.
class CHeldToken {
public:
    explicit CHeldToken(CToken token) : m_token(token) {}
    ~CHeldToken() { m_token.Clear(); }
    CHeldToken(const CHeldToken&) = delete;
    CHeldToken& operator=(const CHeldToken&) = delete;

    int Kind() const { return m_token.kind; }
    bool IsWord() const { return m_token.HasText(); }
    bool IsNumber() const { return Kind() == TK_INTEGER || Kind() == TK_REAL || Kind() == TK_REALD; }
    const char* Text() const { return m_token.text; }
    double Number() const { return m_token.Number(); }

private:
    CToken m_token;
};

// The reader of one open file.
class CShaderFileReader {
public:
    using t_shader = CSoundSystem::t_sound_shader;

    CShaderFileReader(CSoundSystem& sound, CIStream& stream, const char* path)
        : m_sound(sound), m_stream(stream), m_path(path)
    {
    }

    // The shaders of the file, each handed over when complete → 1 at the end of the stream;
    // 0 after reporting a syntax error.
    int Read(void (*hand_over)(CSoundSystem&, std::unique_ptr<t_shader>))
    {
        for (;;) {
            CHeldToken name(m_stream.NextToken());
            if (name.Kind() == TK_EOF)
                return 1;
            if (!name.IsWord())
                return SyntaxError();
            m_shader = std::make_unique<t_shader>();
            m_shader->name = name.Text();
            if (CHeldToken(m_stream.NextToken()).Kind() != TK_LBRACE || !ReadFields())
                return SyntaxError();
            if (std::fabs(m_shader->max_dist - m_shader->min_dist) < 0.001f)
                m_shader->max_dist += 0.001f;
            hand_over(m_sound, std::move(m_shader));
        }
    }

private:
    // The fields up to the closing brace → false on a syntax error.
    bool ReadFields()
    {
        for (;;) {
            CHeldToken field(m_stream.NextToken());
            if (field.Kind() == TK_RBRACE)
                return true;
            if (!field.IsWord() || std::strlen(field.Text()) > size_t(kSoundPathMax))
                return false;
            if (!ReadField(field.Text()))
                return false;
        }
    }

    bool Number(float* out)
    {
        CHeldToken token(m_stream.NextToken());
        if (!token.IsNumber())
            return false;
        *out = float(token.Number());
        return true;
    }

    bool Word(std::string* out)
    {
        CHeldToken token(m_stream.NextToken());
        if (!token.IsWord())
            return false;
        *out = token.Text();
        return true;
    }

    // snd_2d and snd_3d replace each other.
    void SetDimension(uint32_t flag) { m_shader->flags = (m_shader->flags & ~uint32_t(SND_2D | SND_3D)) | flag; }

    // One known or unknown field after its name → false on a syntax error.
    bool ReadField(const char* field)
    {
        static const struct {
            const char* name;
            uint32_t flag;
        } kFlagFields[] = {
            {"streaming", SND_STREAMING},         {"high_priority", SND_HIGH_PRIORITY},
            {"middle_priority", SND_MIDDLE_PRIORITY}, {"low_priority", SND_LOW_PRIORITY},
            {"trace_by_ai", SND_TRACE_BY_AI},     {"dont_change_pitch", SND_DONT_CHANGE_PITCH},
            {"voice", SND_VOICE},                 {"precache", SND_PRECACHE},
        };
        t_shader& s = *m_shader;
        auto is = [field](const char* name) { return strcasecmp(field, name) == 0; };
        for (const auto& entry : kFlagFields) {
            if (is(entry.name)) {
                s.flags |= entry.flag;
                return true;
            }
        }
        std::string word;
        float number = 0.0f;
        if (is("min_dist"))
            return Number(&s.min_dist);
        if (is("max_dist"))
            return Number(&s.max_dist);
        if (is("att"))
            return Number(&s.rolloff);
        if (is("gain"))
            return Number(&s.gain);
        if (is("rnd_gain"))
            return Number(&s.rnd_gain[0]) && Number(&s.rnd_gain[1]);
        if (is("rnd_freq"))
            return Number(&s.rnd_freq[0]) && Number(&s.rnd_freq[1]);
        if (is("wave")) {
            if (!Word(&word))
                return false;
            s.waves.emplace_back(word.c_str());
            return true;
        }
        if (is("snd_2d") || is("snd_3d")) {
            SetDimension(is("snd_2d") ? SND_2D : SND_3D);
            return true;
        }
        if (is("ai_snd")) {
            if (!Number(&s.ai_min_dist) || !Number(&s.ai_max_dist) || !Number(&s.ai_loudness_at_max) ||
                !Number(&s.ai_loudness_at_min) || !Word(&word))
                return false;
            s.ai_kind = Crc32(word.c_str());
            return true;
        }
        if (is("ai_occlusion_att")) {
            if (!Number(&number))
                return false;
            // Not a number counts as 0.
            const float clamped = number >= 0.0f ? (number <= 1.0f ? number : 1.0f) : 0.0f;
            s.ai_obstruction_damping = uint8_t(clamped * 255.0f);
            return true;
        }
        if (is("ai_occlusion_pass_volume"))
            return Number(&number);
        if (is("channel"))
            return ReadChannel();
        if (is("subtitle") || is("subtitle_3d")) {
            const bool distance = is("subtitle_3d");
            if (!Word(&word) || (distance && !Number(&s.subtitle_dist)))
                return false;
            s.subtitle = word.c_str();
            return true;
        }
        if (is("annotations")) {
            if (!s.annotations)
                s.annotations = std::make_unique<CCIDValuePair>();
            return s.annotations->ReadPairs(&m_stream) != 0;
        }
        // Only the name is skipped: what follows it is read as the next field.
        m_sound.Error("Unknown field \"%s\" in \"%s\" on line %d\"", field, m_path, m_stream.GetLine());
        return true;
    }

    bool ReadChannel()
    {
        static const char* const kChannels[] = {"head", "pivot", "weapon", "local", "foot"};
        std::string word;
        if (!Word(&word))
            return false;
        for (int32_t channel = 0; channel < int32_t(std::size(kChannels)); ++channel) {
            if (strcasecmp(word.c_str(), kChannels[channel]) == 0) {
                m_shader->channel = channel;
                return true;
            }
        }
        m_sound.Error("Unknown channel-ID in \"%s\" on line %d", m_path, m_stream.GetLine());
        return true;
    }

    int SyntaxError()
    {
        const char* shader = m_shader ? m_shader->name.GetTextOrEmpty() : "?";
        m_sound.Error("Syntax error in \"%s\" on line %d (sound shader \"%s\")",
                      m_stream.GetName() ? m_stream.GetName() : m_path, m_stream.GetLine(), shader);
        return 0;
    }

    CSoundSystem& m_sound;
    CIStream& m_stream;
    const char* m_path;
    std::unique_ptr<t_shader> m_shader;  // the shader being read
};

// The file as a token stream through the translator, binarized when its first byte says so,
// with the matching lexer pushed; null when it cannot be opened.
std::unique_ptr<CIStream> OpenShaderFile(CEngineCore* core, const char* path)
{
    CResourceTranslator* translator = core ? core->GetResourceTranslator() : nullptr;
    std::unique_ptr<CIStream> stream = translator ? translator->Translate(path, 0) : nullptr;
    if (!stream || !stream->GetSource())
        return nullptr;
    const int first = stream->GetSource()->GetCh();
    if (first >= kFirstBinarizedKind && first <= kLastBinarizedKind) {
        stream = translator->Translate(path, 1);
        if (!stream)
            return nullptr;
        stream->PushLexer(&g_BinLexer);
        return stream;
    }
    if (first >= 0)
        stream->GetSource()->UngetCh(first);
    stream->PushLexer(&g_TextLexer);
    return stream;
}

} // namespace

int CSoundSystem::LoadSoundShaders()
{
    CNameList names;
    CMultiFileSystem* files = m_core ? m_core->GetFileSystem() : nullptr;
    if (!files || !files->FindFiles(kPattern, names, 0))
        return 0;
    int errors = 0;
    for (const std::string& name : names) {
        // Archive matches come with their folder; loose files of the data folder as bare names.
        const std::string normal = NormalizePath(name);
        const std::string path =
            normal.find(kSoundFolder) == std::string::npos ? std::string(kSoundFolder) + "\\" + normal : normal;
        if (!ParseSoundShaderFile(path.c_str())) {
            Error("Error processing \"%s\"", path.c_str());
            ++errors;
        }
    }
    Log("%d sound definition files processed, %d errors", int(names.size()), errors);
    if (errors > 0)
        InfoBox("%d error(s) found while parsing sound definition files", errors);
    return 1;
}

int CSoundSystem::ParseSoundShaderFile(const char* path)
{
    std::unique_ptr<CIStream> stream = OpenShaderFile(m_core, path);
    if (!stream)
        return 0;
    CShaderFileReader reader(*this, *stream, path);
    return reader.Read([](CSoundSystem& sound, std::unique_ptr<t_sound_shader> shader) {
        sound.AddShader(std::move(shader));
    });
}
