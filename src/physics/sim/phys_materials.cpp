// The physical materials: DATA\PHYSICS\materials.def, a sequence of "{ field value ... }" blocks
// read with the token lexer of the stream's form, kept by ID (byte-wise) and by index in ID order.
#include "core/server/engine_core.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/text_lexer.h"
#include "physics/iface/phys_sim.h"
#include "physics/sim/phys_tokens.h"

#include <memory>
#include <strings.h>

namespace {

constexpr const char* kWho = "CPhysicsSim::LoadMaterialDEFs()";

// Pushes the lexer of the stream's form for the parse and pops it after.
class CMaterialLexerScope {
public:
    explicit CMaterialLexerScope(CIStream* stream) : m_stream(stream)
    {
        // The cast gives both arms of the conditional a common pointer type, since the two lexers
        // are of different classes.
        m_stream->PushLexer(stream->IsBinary() ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer);
    }
    // A copy would pop the lexer a second time.
    CMaterialLexerScope(const CMaterialLexerScope&) = delete;
    CMaterialLexerScope& operator=(const CMaterialLexerScope&) = delete;
    ~CMaterialLexerScope() { m_stream->PopLexer(); }

private:
    CIStream* m_stream;
};

// kSyntax makes ParseMaterialDEFs give up and return 0; kUnknown makes it report the field and
// drop the record of that block.
enum class EFieldRead { kDone, kUnknown, kSyntax };

// Reads the value of one field into the record.
EFieldRead ReadField(CIStream* stream, const char* field, CPhysicsSim::t_phys_material* material)
{
    // Field names match without regard to case, and the ID may be a bare identifier or a quoted
    // string.
    if (!strcasecmp(field, "ID")) {
        t_phys_token value(stream);
        if (!value.IsName())
            return EFieldRead::kSyntax;
        material->m_id = value.token.text;
        return EFieldRead::kDone;
    }
    if (!strcasecmp(field, "friction"))
        return ReadPhysNumber(stream, &material->m_friction) ? EFieldRead::kDone : EFieldRead::kSyntax;
    if (!strcasecmp(field, "restitution"))
        return ReadPhysNumber(stream, &material->m_restitution) ? EFieldRead::kDone : EFieldRead::kSyntax;
    if (!strcasecmp(field, "color"))
        return ReadPhysInteger(stream, &material->m_color) ? EFieldRead::kDone : EFieldRead::kSyntax;
    return EFieldRead::kUnknown;
}

} // namespace

int CPhysicsSim::LoadMaterialDEFs(CEngineCore* core)
{
    std::unique_ptr<CIStream> stream = core ? core->CreateIStream(kMaterialsPath, 0, 0) : nullptr;
    return LoadMaterialDEFs(stream.get());
}

int CPhysicsSim::LoadMaterialDEFs(CIStream* stream)
{
    // A missing stream counts as success and leaves the materials and their indices as they were.
    if (!stream)
        return 1;
    const int result = ParseMaterialDEFs(stream);
    // Runs even after a syntax error, because the blocks parsed before it have already been added
    // and need their indices.
    IndexMaterials();
    Log("%d physical material(s) loaded", static_cast<int>(m_material_list.size()));
    return result;
}

// Returns 1 only when the stream ends between two blocks. A syntax error inside or between blocks
// leaves the loop for the message at the end and returns 0; the materials added so far stay.
int CPhysicsSim::ParseMaterialDEFs(CIStream* stream)
{
    CMaterialLexerScope lexer(stream);
    const char* name = stream->GetName() ? stream->GetName() : "";
    for (;;) {
        {
            t_phys_token open(stream);
            if (open.Is(TK_EOF))
                return 1;
            if (!open.Is(TK_LBRACE))
                break;
        }
        // The record belongs to this pointer until AddMaterial takes it, so leaving the block
        // early through break or continue frees it.
        auto material = std::make_unique<t_phys_material>();
        bool discarded = false;  // an unknown field dropped this block's record
        bool syntax_error = false;
        for (;;) {
            t_phys_token field(stream);
            if (field.Is(TK_RBRACE))
                break;
            if (!field.IsName()) {
                syntax_error = true;
                break;
            }
            const EFieldRead read = ReadField(stream, field.token.text, material.get());
            if (read == EFieldRead::kSyntax) {
                syntax_error = true;
                break;
            }
            if (read == EFieldRead::kUnknown) {
                Error("%s: unknown field \"%s\" in \"%s\" on line %d", kWho, field.token.text, name, stream->GetLine());
                discarded = true;
            }
        }
        if (syntax_error)
            break;
        if (discarded)
            continue;
        // Checked before AddMaterial, which uses the ID's text as the map key and needs it to be
        // non-null.
        if (!material->m_id.GetText()) {
            Error("%s: material without \"ID\" skipped in \"%s\" on line %d", kWho, name, stream->GetLine());
            continue;
        }
        AddMaterial(material.release());
    }
    Error("%s: synatx error in \"%s\" on line %d", kWho, name, stream->GetLine());
    return 0;
}

// Takes ownership of the record. One with a known ID replaces the old record, even when the table
// is full; a new ID beyond kMaxMaterials is deleted and gives 0. The message about the full table
// appears once per engine.
int CPhysicsSim::AddMaterial(t_phys_material* material)
{
    auto found = m_materials.find(material->m_id.GetText());
    if (found != m_materials.end()) {
        t_phys_material* old = found->second;
        // The entry must go before the record is deleted, or the map would hold a key pointing at
        // freed text.
        m_materials.erase(found);  // the key is the old record's text
        delete old;
    } else if (static_cast<int>(m_materials.size()) >= kMaxMaterials) {
        if (!m_said_full) {
            m_said_full = true;
            Error("CPhysicsSim: more than %d physical materials, \"%s\" and later ones dropped", kMaxMaterials,
                  material->m_id.GetText());
        }
        delete material;
        return 0;
    }
    // The key is the record's own text, not a copy, so a material's ID must not change while it is
    // in the map.
    m_materials.emplace(material->m_id.GetText(), material);
    return 1;
}

// Has to follow any round of AddMaterial calls, since a replaced record is deleted while the old
// list may still point at it. Indices are positions in ID order and can shift between loads: with
// "ice" 0 and "wood" 1, adding "metal" makes "wood" 2.
void CPhysicsSim::IndexMaterials()
{
    m_material_list.clear();
    m_material_list.reserve(m_materials.size());
    for (auto& [id, material] : m_materials) {
        material->m_index = static_cast<int16_t>(m_material_list.size());
        m_material_list.push_back(material);
    }
}
