// CCustomHUD: the definition file DATA\SCRIPTS\GUI\hud.script. A sequence of
// sections, each a name (letter case ignored) and a value-pair block, whose
// keys fill the layout of one element, add a bar or a gauge, or fill the
// icon tables (a later entry of a name replaces the picture). A key the file
// omits keeps its value; a value that does not convert counts as omitted.
// Unknown sections are skipped to their first closing brace.
#include "gameplay/hud/custom_hud.h"

#include "core/server/engine_core.h"
#include "core/translator/resource_translator.h"
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/strings/crc32.h"
#include "foundation/values/value_pair.h"
#include "gameplay/custom_game.h"

#include <cmath>
#include <strings.h>

namespace {

// How a colour's components make its word.
enum EHudColourKind {
    HUD_COLOUR_RGB,   // 0xFF000000 + r × 65536 + g × 256 + b
    HUD_COLOUR_ARGB,  // a × 16777216 + r × 65536 + g × 256 + b ("_alpha" is the fourth key)
    HUD_COLOUR_BAR,   // r × 65536 + g × 256 + b
};

// A real as an int, truncated toward zero → false outside the int range.
bool HudTruncate(float value, int32_t* out)
{
    // The negated test also turns away NaN, since every comparison with NaN is false. The cast
    // below is undefined for a value that does not fit, so it must stay behind this check. 12.7
    // gives 12 and -12.7 gives -12, while -2147483648.0 is refused although an int could hold it.
    if (!(std::fabs(value) < 2147483648.0f))
        return false;
    *out = int32_t(value);
    return true;
}

// Stores a bar or gauge under NameCrc of its name (an earlier one with the key goes, its picture
// released); one without a name is dropped with its picture.
template <typename T, typename F>
void HudStoreNamed(std::map<int32_t, T>& records, T&& record, F release)
{
    // The record was filled before its name was checked, so its picture may already be loaded and
    // has to be given back here.
    if (record.name.empty()) {
        release(record.back_texture);
        return;
    }
    // The map is keyed by the checksum alone, so two names with the same NameCrc count as one
    // record.
    const int32_t key = int32_t(NameCrc(record.name.c_str()));
    // Must come before the assignment below, which overwrites the old handle and would leave
    // nothing to release it by.
    if (auto found = records.find(key); found != records.end())
        release(found->second.back_texture);
    // The record is replaced whole, not merged: a key that the later section omits takes the
    // default of T, not the value from the earlier section of that name.
    records[key] = std::move(record);
}

}  // namespace

// One section's block, read into a value-pair set, and the typed fetches of its keys: each
// leaves its output as it was when the key is absent or does not convert.
class CCustomHUD::CSection {
public:
    // Both pointers are borrowed. Each reader makes its CSection on the stack, calls Read first
    // and then fetches keys from the filled pairs.
    CSection(CCustomHUD* hud, CIStream* stream) : m_hud(hud), m_stream(stream) {}
    int Read() { return m_pairs.ReadPairs(m_stream); }
    int Has(const char* key) { return m_pairs.Has(key); }

    // An integer (base as in C) as a float, else a real.
    void Float(const char* key, float& out)
    {
        // Both forms are fetched into locals, so out is written only after a conversion has
        // succeeded.
        int32_t integer = 0;
        float real = 0.0f;
        if (m_pairs.GetInt(key, &integer))
            out = float(integer);
        else if (m_pairs.GetFloat(key, &real))
            out = real;
    }
    // A real first, then an integer.
    void Real(const char* key, float& out)
    {
        // The reverse order of Float: a value that converts both ways is taken as a real here and
        // as an integer there.
        int32_t integer = 0;
        float real = 0.0f;
        if (m_pairs.GetFloat(key, &real))
            out = real;
        else if (m_pairs.GetInt(key, &integer))
            out = float(integer);
    }
    // An integer, else a real truncated toward zero.
    void Int(const char* key, int32_t& out)
    {
        float real = 0.0f;
        // GetInt writes straight into out, which relies on it leaving out alone when it fails. A
        // real of 7.9 is stored as 7; one outside the int range is refused by HudTruncate and out
        // keeps its value.
        if (!m_pairs.GetInt(key, &out) && m_pairs.GetFloat(key, &real))
            HudTruncate(real, &out);
    }
    // The components <prefix>_r, _g, _b (and _alpha); the word is recomposed when any is given,
    // in 32 bits without masking.
    void Colour(const char* prefix, t_colour& colour, EHudColourKind kind)
    {
        const std::string base(prefix);
        // The results are added rather than joined with ||, which would stop at the first
        // component found and leave the others unread.
        const int given = Component(base + "_r", colour.r) + Component(base + "_g", colour.g) +
                          Component(base + "_b", colour.b) +
                          (kind == HUD_COLOUR_ARGB ? Component(base + "_alpha", colour.a) : 0);
        // With no component given the word stays as it is, even if it was set by other means than
        // this sum.
        if (!given)
            return;
        // Components left out of the file join with the values they already had, so giving only
        // "_g" changes just the green part. The unsigned casts make negative or large values wrap
        // rather than overflow; a g of 256 adds 65536, the same as one more step of r.
        const uint32_t rgb = uint32_t(colour.r) * 65536u + uint32_t(colour.g) * 256u + uint32_t(colour.b);
        // For r 255, g 128, b 0 the sum above is 0x00FF8000. HUD_COLOUR_RGB makes it 0xFFFF8000,
        // HUD_COLOUR_ARGB with a 128 makes it 0x80FF8000, and HUD_COLOUR_BAR leaves the top byte
        // 0.
        const uint32_t alpha = kind == HUD_COLOUR_RGB    ? 0xFF000000u
                               : kind == HUD_COLOUR_ARGB ? uint32_t(colour.a) * 16777216u
                                                         : 0u;
        colour.word = alpha + rgb;
    }
    // The picture the value names (the earlier one released); 0 with the error when it fails.
    void Texture(const char* key, TexHandle& texture)
    {
        const char* name = nullptr;
        // An absent key must return before the release, so that the picture already held survives.
        if (!m_pairs.Get(key, &name, nullptr))
            return;
        // The old picture goes before the new one is loaded, so a failed load does not fall back
        // to it.
        m_hud->ReleaseTexture(texture);
        texture = m_hud->LoadTexture(m_stream, name);
    }
    void Text(const char* key, std::string& out)
    {
        const char* value = nullptr;
        // A key may be present without a value; a std::string cannot be assigned from null, so
        // that case stores an empty string.
        if (m_pairs.Get(key, &value, nullptr))
            out = value ? value : "";
    }
    void Key(const char* key, CSharedStr& out)
    {
        const char* value = nullptr;
        if (m_pairs.Get(key, &value, nullptr))
            out = value;
    }
    void Path(const char* key, t_path& out)
    {
        const char* value = nullptr;
        if (m_pairs.Get(key, &value, nullptr))
            out.Set(value);
    }
    // The keys of a bar or gauge that name it, place it and give its path.
    void PathPanel(t_path_panel& panel)
    {
        // The name decides the record's fate later: HudStoreNamed derives the map key from it and
        // drops a record whose name is still empty.
        Text("name", panel.name);
        Texture("back_texture", panel.back_texture);
        Float("base_pos_x", panel.base_pos_x);
        Float("base_pos_y", panel.base_pos_y);
        Float("width", panel.width);
        Float("height", panel.height);
        Float("icon_width", panel.icon_width);
        Path("n_tuple", panel.n_tuple);
    }
    // The child block labelled `table_name`: each of its children with an `entry_name` entry
    // maps NameCrc of the value to the picture its comment names, replacing an earlier one.
    void Icons(const char* table_name, const char* entry_name, t_icon_table& table)
    {
        // A section without the child block gives null, and the loop condition then skips the
        // whole walk, leaving the table as it was.
        CCIDValuePair* block = m_pairs.FindChild(table_name);
        for (int i = 0; block && i < block->GetChildCount(); ++i) {
            const char* value = nullptr;
            const char* comment = nullptr;
            // Children lacking this entry are passed over, which lets one block feed several
            // tables, as ReadWeapons does with "item" and "item_mini".
            if (!block->GetChild(i)->Get(entry_name, &value, &comment))
                continue;
            // Indexing adds the entry when the name is new, so the slot exists before the load. If
            // the load fails the name stays in the table with 0.
            TexHandle& slot = table[NameCrc(value ? value : "")];
            m_hud->ReleaseTexture(slot);
            slot = m_hud->LoadTexture(m_stream, comment);
        }
    }

private:
    // One component as an int key → 1 when given.
    int Component(const std::string& key, int32_t& out)
    {
        int32_t value = 0;
        float real = 0.0f;
        // The real is tried only when the integer fails, and truncated only when the real
        // converts. A real of 3e9 passes GetFloat but not HudTruncate, so the component counts as
        // not given.
        if (!m_pairs.GetInt(key.c_str(), &value) && !(m_pairs.GetFloat(key.c_str(), &real) && HudTruncate(real, &value)))
            return 0;
        out = value;
        // Colour adds these results up to learn whether the word must be rebuilt.
        return 1;
    }

    CCustomHUD* m_hud;
    // Kept after Read because LoadTexture takes the stream as well as the picture's name.
    CIStream* m_stream;
    CCIDValuePair m_pairs;
};

// Opens the definition file and hands it to the overload below. Returns 0 without a message of its
// own when there is no game, no core or no stream.
int CCustomHUD::LoadLayout()
{
    CEngineCore* core = m_game ? m_game->GetCore() : nullptr;
    if (!core)
        return 0;
    CResourceTranslator* translator = core->GetResourceTranslator();
    // The translator is preferred when the core has one; otherwise the core opens the same path
    // directly.
    std::unique_ptr<CIStream> stream = translator ? translator->Translate(kLayoutPath, 0)
                                                  : core->CreateIStream(kLayoutPath, 0, 0);
    // The overload only borrows the stream; the unique_ptr destroys it on return, whatever the
    // result.
    return stream ? LoadLayout(stream.get()) : 0;
}

// Reads name and block pairs until a token that is not an identifier. Only the end of the file
// counts as success. Each section is applied as it is read, so after a syntax error the sections
// before it remain in force.
int CCustomHUD::LoadLayout(CIStream* stream)
{
    using t_reader = int (CCustomHUD::*)(CIStream*);
    // A new section needs a row here and a reader that starts at the opening of the block,
    // consumes it to its end and returns 0 on failure.
    static const struct {
        const char* name;
        t_reader reader;
    } kSections[] = {
        {"select_weapon", &CCustomHUD::ReadSelectWeapon}, {"weapons", &CCustomHUD::ReadWeapons},
        {"vertical_bar", &CCustomHUD::ReadVerticalBar},   {"actual_weapon", &CCustomHUD::ReadActualWeapon},
        {"pickup_obj", &CCustomHUD::ReadPickupObj},       {"timers", &CCustomHUD::ReadTimers},
        {"bosshealth", &CCustomHUD::ReadBossHealth},      {"use", &CCustomHUD::ReadUse},
        {"counters", &CCustomHUD::ReadCounters},          {"objectives", &CCustomHUD::ReadObjectives},
        {"location", &CCustomHUD::ReadLocation},          {"fps", &CCustomHUD::ReadFps},
        {"version", &CCustomHUD::ReadVersion},            {"subtitles", &CCustomHUD::ReadSubtitles},
        {"value_gauge", &CCustomHUD::ReadValueGauge},
    };
    // Has to come before the first NextToken, so that the section names and blocks are split by
    // the text lexer.
    stream->PushLexer(&g_TextLexer);
    CToken token = stream->NextToken();
    int ok = 1;
    while (ok && token.kind == TK_IDENTIFIER) {
        // The fallback is set afresh for each section and stands unless a row of the table
        // matches.
        t_reader reader = &CCustomHUD::SkipUnknownSection;
        for (const auto& section : kSections)
            if (strcasecmp(token.text, section.name) == 0)
                reader = section.reader;
        // The text is needed for the comparison above, so the token is cleared only after it and
        // before the reader takes its own tokens.
        token.Clear();
        ok = (this->*reader)(stream);
        // No token is taken after a failed reader, so the line reported below is the one where
        // that reader stopped.
        if (ok)
            token = stream->NextToken();
    }
    token.Clear();
    // This test reads the kind after Clear, so it depends on Clear leaving that field alone;
    // SkipUnknownSection depends on the same.
    if (ok && token.kind == TK_EOF)
        return 1;
    ReportSyntaxError(stream);
    return 0;
}

void CCustomHUD::ReportSyntaxError(CIStream* stream)
{
    // A null stream name is replaced because "%s" needs a valid string.
    Error("%s: syntax error in \"%s\" on %d", "CCustomHUD", stream->GetName() ? stream->GetName() : "",
          stream->GetLine());
}

// Tokens are dropped without counting braces, so an unknown section must not hold inner blocks. In
// "x { a { b } }" the skip ends after b, and the last brace then reaches LoadLayout, which takes
// it as a syntax error.
int CCustomHUD::SkipUnknownSection(CIStream* stream)
{
    CToken token = stream->NextToken();
    token.Clear();
    if (token.kind == TK_LBRACE) {
        do {
            // The end of the file also stops the loop; without that test an unclosed section would
            // never let it finish.
            token = stream->NextToken();
            token.Clear();
        } while (token.kind != TK_RBRACE && token.kind != TK_EOF);
        if (token.kind == TK_RBRACE)
            return 1;
    }
    ReportSyntaxError(stream);
    return 0;
}

int CCustomHUD::ReadSelectWeapon(CIStream* stream)
{
    CSection section(this, stream);
    // The whole block is parsed before anything is stored, so a block that fails to parse leaves
    // the layout untouched.
    if (!section.Read())
        return 0;
    // A reference to the HUD's own member, so each fetch takes effect at once and omitted keys
    // keep what the member held before.
    t_select_weapon_layout& layout = m_select_weapon;
    section.Texture("column_texture", layout.column_texture);
    section.Float("base_pos_x", layout.base_pos_x);
    section.Float("base_pos_y", layout.base_pos_y);
    section.Float("column_idx_space", layout.column_idx_space);
    section.Float("column_idx_height", layout.column_idx_height);
    section.Float("item_width", layout.item_width);
    section.Float("item_height", layout.item_height);
    section.Colour("sel_color", layout.sel_color, HUD_COLOUR_RGB);
    section.Colour("no_color", layout.no_color, HUD_COLOUR_RGB);
    // The one colour in the definition file that reads an "_alpha" key; the RGB ones beside it are
    // made fully opaque.
    section.Colour("back_color", layout.back_color, HUD_COLOUR_ARGB);
    section.Colour("font_color", layout.font_color, HUD_COLOUR_RGB);
    return 1;
}

int CCustomHUD::ReadWeapons(CIStream* stream)
{
    CSection section(this, stream);
    if (!section.Read())
        return 0;
    // The same "Weapons" block is walked twice, once for each table. A child may hold either entry
    // or both, and the picture comes from the comment of the entry concerned.
    section.Icons("Weapons", "item", m_item_icons);
    section.Icons("Weapons", "item_mini", m_item_mini_icons);
    return 1;
}

int CCustomHUD::ReadVerticalBar(CIStream* stream)
{
    CSection section(this, stream);
    if (!section.Read())
        return 0;
    // A fresh record for each section, so the file may hold many bars, and a key omitted here
    // takes the default of t_vertical_bar rather than the value of the bar before.
    t_vertical_bar bar;
    section.PathPanel(bar);
    section.Float("bar_border", bar.bar_border);
    // Unlike its neighbours this one is tried as a real first.
    section.Real("max", bar.max);
    section.Colour("color", bar.color, HUD_COLOUR_BAR);
    // The bar is moved from here and must not be used afterwards. The lambda is there because
    // ReleaseTexture needs this HUD, which the free template does not know.
    HudStoreNamed(m_vertical_bars, std::move(bar), [this](TexHandle& texture) { ReleaseTexture(texture); });
    return 1;
}

int CCustomHUD::ReadActualWeapon(CIStream* stream)
{
    CSection section(this, stream);
    if (!section.Read())
        return 0;
    // The "w_" and "g_" keys fill two separate panels, each with its own picture, position and
    // sizes, while the unprefixed font keys exist once for the layout.
    t_actual_weapon_layout& layout = m_actual_weapon;
    section.Texture("w_back_texture", layout.w_back_texture);
    section.Float("w_base_pos_x", layout.w_base_pos_x);
    section.Float("w_base_pos_y", layout.w_base_pos_y);
    section.Float("w_width", layout.w_width);
    section.Float("w_height", layout.w_height);
    section.Float("w_icon_width", layout.w_icon_width);
    section.Float("w_icon_height", layout.w_icon_height);
    section.Float("w_ammo_font_width", layout.w_ammo_font_width);
    section.Float("w_ammo_font_height", layout.w_ammo_font_height);
    section.Texture("g_back_texture", layout.g_back_texture);
    section.Float("g_base_pos_x", layout.g_base_pos_x);
    section.Float("g_base_pos_y", layout.g_base_pos_y);
    section.Float("g_width", layout.g_width);
    section.Float("g_height", layout.g_height);
    section.Float("g_icon_width", layout.g_icon_width);
    section.Float("g_icon_height", layout.g_icon_height);
    section.Float("g_num_font_width", layout.g_num_font_width);
    section.Float("g_num_font_height", layout.g_num_font_height);
    section.Int("font_width", layout.font_width);
    section.Int("font_height", layout.font_height);
    section.Colour("font_color", layout.font_color, HUD_COLOUR_RGB);
    return 1;
}

int CCustomHUD::ReadPickupObj(CIStream* stream)
{
    CSection section(this, stream);
    if (!section.Read())
        return 0;
    t_pickup_layout& layout = m_pickup_layout;
    // The font sizes are ints here, so a value such as 12.5 is cut to 12; the positions below keep
    // their fraction.
    section.Int("font_width", layout.font_width);
    section.Int("font_height", layout.font_height);
    section.Float("base_pos_x", layout.base_pos_x);
    section.Float("base_pos_y", layout.base_pos_y);
    section.Float("row_size", layout.row_size);
    section.Float("timeout", layout.timeout);
    section.Colour("font_color", layout.font_color, HUD_COLOUR_RGB);
    return 1;
}

int CCustomHUD::ReadTimers(CIStream* stream)
{
    CSection section(this, stream);
    if (!section.Read())
        return 0;
    // The same layout type as the counters, but this section does not read a "back_texture" key.
    t_rows_layout& layout = m_timers;
    section.Float("base_pos_x", layout.base_pos_x);
    section.Float("base_pos_y", layout.base_pos_y);
    section.Float("width", layout.width);
    section.Float("height", layout.height);
    section.Float("icon_width", layout.icon_width);
    // The pictures go to a table of their own, outside the layout, keyed by NameCrc of each "type"
    // value.
    section.Icons("Types", "type", m_timer_types);
    section.Float("shift_y", layout.shift_y);
    section.Float("font_width", layout.font_width);
    section.Float("font_height", layout.font_height);
    section.Colour("font_color", layout.font_color, HUD_COLOUR_RGB);
    return 1;
}

int CCustomHUD::ReadBossHealth(CIStream* stream)
{
    CSection section(this, stream);
    if (!section.Read())
        return 0;
    t_bosshealth_ctx::t_layout& layout = m_bosshealths.layout;
    section.Texture("back_texture", layout.back_texture);
    section.Float("base_pos_x", layout.base_pos_x);
    section.Float("base_pos_y", layout.base_pos_y);
    section.Float("width", layout.width);
    section.Float("height", layout.height);
    section.Float("bar_border", layout.bar_border);
    section.Colour("bar_color", layout.bar_color, HUD_COLOUR_RGB);
    section.Colour("font_color", layout.font_color, HUD_COLOUR_RGB);
    section.Int("font_width", layout.font_width);
    section.Int("font_height", layout.font_height);
    // Layout and icon table both live in m_bosshealths, so the block fills two parts of the same
    // context.
    section.Icons("Types", "type", m_bosshealths.icons);
    section.Float("icon_width", layout.icon_width);
    section.Float("icon_height", layout.icon_height);
    return 1;
}

int CCustomHUD::ReadUse(CIStream* stream)
{
    CSection section(this, stream);
    if (!section.Read())
        return 0;
    // There is no separate layout structure here; the keys go straight into m_use.
    section.Texture("icon", m_use.icon);
    section.Float("base_pos_x", m_use.base_pos_x);
    section.Float("base_pos_y", m_use.base_pos_y);
    section.Float("width", m_use.width);
    section.Float("height", m_use.height);
    return 1;
}

int CCustomHUD::ReadCounters(CIStream* stream)
{
    CSection section(this, stream);
    if (!section.Read())
        return 0;
    t_rows_layout& layout = m_counters;
    section.Texture("back_texture", layout.back_texture);
    section.Float("base_pos_x", layout.base_pos_x);
    section.Float("base_pos_y", layout.base_pos_y);
    section.Float("width", layout.width);
    section.Float("height", layout.height);
    section.Float("shift_y", layout.shift_y);
    section.Float("icon_width", layout.icon_width);
    section.Float("font_width", layout.font_width);
    section.Float("font_height", layout.font_height);
    section.Colour("font_color", layout.font_color, HUD_COLOUR_RGB);
    // Entries add to the table or replace a picture of the same name; a repeated section does not
    // remove names it no longer lists.
    section.Icons("Types", "type", m_counter_types);
    return 1;
}

int CCustomHUD::ReadObjectives(CIStream* stream)
{
    CSection section(this, stream);
    if (!section.Read())
        return 0;
    t_objectives_ctx::t_layout& layout = m_objectives.layout;
    section.Texture("back_texture_uncompleted", layout.back_texture_uncompleted);
    section.Texture("back_texture_completed", layout.back_texture_completed);
    section.Texture("back_texture_failed", layout.back_texture_failed);
    section.Float("base_pos_x", layout.base_pos_x);
    section.Float("base_pos_y", layout.base_pos_y);
    section.Float("width", layout.width);
    section.Float("height", layout.height);
    // The three texts belong to the context itself, not to its layout, and are stored as the
    // strings given in the file.
    section.Key("txt_completed", m_objectives.txt_completed);
    section.Key("txt_uncompleted", m_objectives.txt_uncompleted);
    section.Key("txt_failed", m_objectives.txt_failed);
    section.Float("font_width", layout.font_width);
    section.Float("font_height", layout.font_height);
    section.Colour("font_color", layout.font_color, HUD_COLOUR_RGB);
    section.Float("txt_shift_y", layout.txt_shift_y);
    section.Float("min_timeout", layout.min_timeout);
    return 1;
}

int CCustomHUD::ReadLocation(CIStream* stream)
{
    CSection section(this, stream);
    if (!section.Read())
        return 0;
    t_location_ctx::t_layout& layout = m_location.layout;
    section.Float("txt_pos_x", layout.txt_pos_x);
    section.Float("txt_pos_y", layout.txt_pos_y);
    section.Float("font_width", layout.font_width);
    section.Float("font_height", layout.font_height);
    section.Float("txt_shift_y", layout.txt_shift_y);
    section.Colour("font_color", layout.font_color, HUD_COLOUR_RGB);
    return 1;
}

int CCustomHUD::ReadFps(CIStream* stream)
{
    CSection section(this, stream);
    if (!section.Read())
        return 0;
    // Only position and font size can be set; a colour key in this section has no effect.
    section.Float("txt_pos_x", m_fps.txt_pos_x);
    section.Float("txt_pos_y", m_fps.txt_pos_y);
    section.Float("font_width", m_fps.font_width);
    section.Float("font_height", m_fps.font_height);
    return 1;
}

int CCustomHUD::ReadVersion(CIStream* stream)
{
    CSection section(this, stream);
    if (!section.Read())
        return 0;
    section.Float("txt_pos_x", m_version.txt_pos_x);
    section.Float("txt_pos_y", m_version.txt_pos_y);
    section.Float("font_width", m_version.font_width);
    section.Float("font_height", m_version.font_height);
    section.Text("txt", m_version.txt);
    section.Colour("font_color", m_version.font_color, HUD_COLOUR_RGB);
    // Only the presence of the key counts, so "watermark_ozkt" with a value of 0 also turns the
    // flag on. Leaving the key out does not clear a flag set earlier.
    if (section.Has("watermark_ozkt"))
        m_watermark = 1;
    return 1;
}

int CCustomHUD::ReadSubtitles(CIStream* stream)
{
    CSection section(this, stream);
    if (!section.Read())
        return 0;
    t_subtitles_ctx& layout = m_subtitles;
    section.Texture("back_texture", layout.back_texture);
    section.Float("base_pos_x", layout.base_pos_x);
    section.Float("base_pos_y", layout.base_pos_y);
    section.Float("width", layout.width);
    section.Float("height", layout.height);
    section.Float("icon_width", layout.icon_width);
    section.Float("font_width", layout.font_width);
    section.Float("font_height", layout.font_height);
    section.Float("row_size", layout.row_size);
    section.Int("max_items", layout.max_items);
    section.Colour("font_color", layout.font_color, HUD_COLOUR_RGB);
    section.Float("cleanup_timeout", layout.cleanup_timeout);
    section.Float("per_char_timeout", layout.per_char_timeout);
    section.Int("max_chars_per_line", layout.max_chars_per_line);
    // The "_movie" keys are a second set of values, not derived from the first: one that is
    // omitted keeps its own value and does not follow its plain counterpart. Height, icon width,
    // colour and the timeouts have no such counterpart.
    section.Float("base_pos_x_movie", layout.base_pos_x_movie);
    section.Float("base_pos_y_movie", layout.base_pos_y_movie);
    section.Float("font_width_movie", layout.font_width_movie);
    section.Float("font_height_movie", layout.font_height_movie);
    section.Float("row_size_movie", layout.row_size_movie);
    section.Float("width_movie", layout.width_movie);
    section.Int("max_chars_per_line_movie", layout.max_chars_per_line_movie);
    section.Int("max_items_movie", layout.max_items_movie);
    return 1;
}

int CCustomHUD::ReadValueGauge(CIStream* stream)
{
    CSection section(this, stream);
    if (!section.Read())
        return 0;
    t_value_gauge gauge;
    section.PathPanel(gauge);
    section.Float("font_width", gauge.font_width);
    section.Float("font_height", gauge.font_height);
    section.Colour("font_color", gauge.font_color, HUD_COLOUR_RGB);
    // Gauges have a map of their own, so a gauge and a vertical bar may share a name without
    // replacing each other.
    HudStoreNamed(m_value_gauges, std::move(gauge), [this](TexHandle& texture) { ReleaseTexture(texture); });
    return 1;
}
