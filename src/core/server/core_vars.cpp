// The constructor's registrations: the core.ini variables of the attribute
// set "Core" with their defaults and ranges, the live values kept for other
// subsystems, and the core script variables.
#include "core/server/engine_core.h"

#include "foundation/kernel/assert.h"

#include <cstring>

namespace {

// One settings row, in a form that serves all five types: numbers, switches and colours travel in
// value, strings in text, and type decides which fields RegisterCoreIniVars reads. A double holds
// every 32-bit integer exactly, signed or unsigned, so the trip through value loses nothing for
// ints and colours.
struct t_ini_var {
    const char* key;
    int32_t type;
    double value;  // int, float, bool and colour defaults
    // The range is read for int and float rows alone; the helpers for the other types put 0 in
    // both bounds, which there means no range rather than a range of 0 to 0.
    double minimum;
    double maximum;
    const char* text;  // string default
};

// Used as a bound of float rows, and 1e9 survives the narrowing to float unchanged.
constexpr double kFar = 1e9;
// The largest int32_t, kept as a double because a float would round it up to 2147483648, which no
// longer fits when RegisterCoreIniVars casts the bound back. Its negative, -2147483647, fits as
// well.
constexpr double kIntMax = 2147483647.0;

t_ini_var Int(const char* key, double value, double minimum, double maximum) { return {key, aINT, value, minimum, maximum, nullptr}; }
t_ini_var Float(const char* key, double value, double minimum, double maximum) { return {key, aFLOAT, value, minimum, maximum, nullptr}; }
t_ini_var Bool(const char* key, int32_t value) { return {key, aBOOL, double(value), 0, 0, nullptr}; }
// Keeps the packed colour as a plain number: 0x00FF8000 is stored as 16744448.0 and turns back
// into the same 32 bits at registration.
t_ini_var Color(const char* key, uint32_t argb) { return {key, aCOLOR, double(argb), 0, 0, nullptr}; }
// Stores the pointer without copying the characters, so the text has to outlive the table; the
// string literals used below do.
t_ini_var Text(const char* key, const char* text) { return {key, aSTRING, 0, 0, 0, text}; }

// The helper chosen for a row fixes the type of its storage, and the pointer casts at the end of
// RegisterCoreIniVars depend on that choice. Changing a row from Int to Float, or respelling its
// key, needs the matching change there, because the compiler cannot connect the two.
const t_ini_var kIniVars[] = {
    Bool("Game\\difficulty normal", 1),
    Bool("Debug\\disable logging", 0),
    Bool("Debug\\disable game console logging", 0),
    Int("Memory\\Max containers", 1000, 100, 100000),
    Int("Memory\\Max containers entries", 50000, 5000, 1000000),
    Int("Memory\\Max scene objects", 50000, 1, 99999999),
    Int("Memory\\Max game objects", 50000, 1, 99999999),
    Text("Data\\alternate datapath", ""),
    Text("Rendering subsystem\\renderer backend", "renderer_generic"),
    Int("Render core\\xres", 1024, 32, 4096),
    Int("Render core\\yres", 768, 32, 4096),
    Int("Render core\\refresh rate", 75, 50, 1000),
    Bool("Render core\\widescreen", 0),
    Bool("Render core\\editor mode", 1),
    Bool("Render core\\show AI materials", 0),
    Bool("Render core\\show LODs", 0),
    Bool("Render core\\DX8_mode", 0),
    Int("Render core\\bpp", 4, 2, 4),
    Float("Render core\\gamma", 1, 0, 10),
    Bool("Render core\\fullscreen", 0),
    Float("Render core\\anim_fps", 25, 1, 100),
    Bool("Render core\\managed textures", 1),
    Bool("Render core\\managed geometry", 1),
    Float("Render core\\fovx", 90, 10, 170),
    Float("Render core\\fovy", 73, 10, 170),
    Float("Render core\\clip near", 5, 0, kFar),
    Float("Render core\\clip far", 10000, 0, kFar),
    Float("Render core\\vis clip far", 15000, 0, kFar),
    Int("Render core\\max hw lights", 8, 1, 1024),
    Bool("Render core\\wireframe", 0),
    Bool("Render core\\antialiasing", 0),
    Int("Render core\\aa_quality", 0, 0, 3),
    Float("Render core\\screen aspect ratio", 0, 0, kFar),
    Bool("Render core\\dynamic lighting", 1),
    Bool("Render core\\antialias shadows", 0),
    Bool("Render core\\force 16bit zbuffer", 0),
    Bool("Render core\\vsync", 0),
    Int("Render core\\color depth", 16, 0, 64),
    Int("Render core\\zbuffer depth", 32, 0, 64),
    Int("Render core\\max particles", 10000, 0, kIntMax),
    Int("Render core\\max texsize", 0, 0, kIntMax),
    Bool("Render core\\terrain texpaint", 0),
    Bool("Render core\\VSD\\disable distance culling", 0),
    Bool("Render core\\VSD\\disable LODs", 0),
    Bool("Render core\\Vegetation\\enable", 1),
    Bool("Render core\\Debug\\Display subdivision", 0),
    Bool("Render core\\Debug\\Display boxes", 0),
    Bool("Render core\\Debug\\Display shadow boxes", 0),
    Bool("Render core\\Debug\\Display CD-shapes", 0),
    Bool("Render core\\Debug\\Display irradiance links", 0),
    Bool("Render core\\Debug\\Display pivots", 0),
    Bool("Render core\\Debug\\Use v-shaders", 1),
    Bool("Render core\\Debug\\Use p-shaders", 1),
    Int("Render core\\Debug\\max TMUs", 64, 1, 65535),
    Bool("Render core\\Debug\\Disable textures", 0),
    Bool("Render core\\Debug\\dont z-sort ratoms", 0),
    Bool("Render core\\Debug\\Use ref device", 0),
    Bool("Render core\\Debug\\Disable r_sorting", 0),
    Bool("Render core\\Debug\\use FX r_backend", 0),
    Int("Render core\\Debug\\force VS ver maj", -1, -1, kIntMax),
    Int("Render core\\Debug\\force VS ver min", -1, -1, kIntMax),
    Int("Render core\\Debug\\force PS ver maj", -1, -1, kIntMax),
    Int("Render core\\Debug\\force PS ver min", -1, -1, kIntMax),
    Bool("Render core\\Debug\\Enable cd-primitives rendering", 1),
    Int("Render core\\Debug\\limit r_atom tris", 0, 0, kIntMax),
    Bool("Render core\\Debug\\disable dmeshes", 0),
    Bool("Render core\\Debug\\compress textures", 1),
    Bool("Render core\\Debug\\force 16bit textures", 0),
    Bool("Render core\\Debug\\force 32bit textures", 0),
    Int("Input\\keyboard sample rate", 40, 10, 100),
    Int("Input\\mouse sample rate", 50, 10, 100),
    Text("Soundsystem\\soundsystem backend", "soundsys_null"),
    Int("Soundsystem\\max emitters", 2048, 64, kIntMax),
    Float("Soundsystem\\volume", 1, 0, 1),
    Float("Soundsystem\\music volume", 1, 0, 1),
    Bool("Soundsystem\\hw mixing", 0),
    Bool("Editor\\Enable UNDO", 1),
    Bool("Editor\\Ignore dummies", 0),
    Bool("Editor\\Show hints", 1),
    Color("Editor\\Colors\\identifiers", 0x00FFFF00),
    Color("Editor\\Colors\\bounding boxes", 0x0000FF00),
    Color("Editor\\Colors\\shadow boxes", 0x0000FF80),
    Color("Editor\\Colors\\oriented boxes", 0x00FFFF00),
    Color("Editor\\Colors\\pivots", 0x0000FFFF),
    Color("Editor\\Colors\\links", 0x000000FF),
    Color("Editor\\Colors\\references", 0x00FF8000),
    Color("Editor\\Colors\\volumes", 0x00FFFF00),
    Float("Editor\\Rendering\\game nodes max dist", 250, 0, kFar),
    Float("Editor\\Rendering\\navig nodes max dist", 500, 0, kFar),
    Float("Editor\\Rendering\\ref-links max dist", 500, 0, kFar),
    Float("Editor\\Rendering\\links max dist", 500, 0, kFar),
    Float("Editor\\Rendering\\identifiers max dist", 250, 0, kFar),
    Text("Editor\\Tools\\editor2d", ""),
    Bool("Debug\\disable navigation build", 0),
    Bool("Debug\\enable runtime mesh opt", 0),
    Float("Debug\\dbg flt val", 0, -kFar, kFar),
    Int("Debug\\dbg int val", 0, -kIntMax, kIntMax),
};

// One script variable: kind picks the Bind call, value serves the float and int kinds, and text
// serves the string kind, so number rows leave text null.
struct t_script_var {
    const char* name;
    int32_t kind;  // script value kind: 0 string, 1 float, 3 int
    double value;
    const char* text;
};

// Rows run parallel to ECoreScriptVar and to m_script_vars, joined by index alone:
// CSV_UNIVERSE_EXT_X is 10, so row 10 must be "universe_ext_x". Insert or move a row together with
// its enumerator. Too many rows fail to compile, but a missing one compiles and leaves a last row
// with a null name, which FindScriptVar would hand to strcmp.
const t_script_var kScriptVars[CSV_COUNT] = {
    {"game_client_factory", 0, 0, "default_game_client"},
    {"game_server_factory", 0, 0, "default_game_server"},
    {"physics_engine_factory", 0, 0, "default_physics_engine"},
    {"hlsl_shaders_cache", 0, 0, ""},
    {"hlsl_cshaders_cache", 0, 0, ""},
    {"mdl_cache", 0, 0, ""},
    {"tex_cache", 0, 0, ""},
    {"cache_folder", 0, 0, ""},
    {"font_bitmap", 0, 0, "DATA\\TEXTURES\\font_english.tga"},
    {"font_charset", 0, 0, "DATA\\FONTS\\font_english.tab"},
    {"universe_ext_x", 1, 10000, nullptr},
    {"universe_ext_y", 1, 1000, nullptr},
    {"universe_ext_z", 1, 10000, nullptr},
    {"num_subdiv_x", 3, 6, nullptr},
    {"num_subdiv_y", 3, 0, nullptr},
    {"num_subdiv_z", 3, 6, nullptr},
    {"max_visibility_dist", 1, 500, nullptr},
    {"editor_mode", 3, 0, nullptr},
    {"display_r_stats", 3, 0, nullptr},
    {"colorize_phys_objs", 3, 0, nullptr},
    {"colorize_ai_objs", 3, 0, nullptr},
    {"dbg_vis_obj_flags", 3, 0, nullptr},
    {"print_perf_info", 3, 0, nullptr},
    {"disable_animations", 3, 0, nullptr},
    {"disable_dmeshes", 3, 0, nullptr},
    {"HOM_sizex", 3, 64, nullptr},
    {"HOM_sizey", 3, 64, nullptr},
    {"HOM_enabled", 3, 1, nullptr},
    {"HOM_enable_stats_opt", 3, 1, nullptr},
    {"use_managed_res_limit", 3, 999999999, nullptr},
    {"alternate_script_path", 0, 0, ""},
    {"verbose", 3, 0, nullptr},
};

} // namespace

// Works in two passes: first each table row is added to the attribute set, then the addresses of
// selected values are looked up and kept in m_vars. The lookups have to follow the loop, since
// they ask for keys that it registers. m_attributes must exist before the call.
void CEngineCore::RegisterCoreIniVars()
{
    CAttributeSet& set = *m_attributes;
    for (const t_ini_var& var : kIniVars) {
        bool ok = false;
        switch (var.type) {
        case aINT:
            // The bounds are narrowed along with the default: "Render core\\bpp" goes in as 4 with
            // the range 2 to 4.
            ok = set.AddInt(var.key, int32_t(var.value), int32_t(var.minimum), int32_t(var.maximum));
            break;
        case aFLOAT:
            ok = set.AddFloat(var.key, float(var.value), float(var.minimum), float(var.maximum));
            break;
        case aSTRING:
            ok = set.AddString(var.key, var.text);
            break;
        case aCOLOR:
            ok = set.AddColor(var.key, uint32_t(var.value));
            break;
        // Takes the aBOOL rows, and would also take a row of any type without a case of its own,
        // so a new type needs its case above.
        default:
            ok = set.AddBool(var.key, int32_t(var.value));
            break;
        }
        // The Add call is made outside the assertion, so the registration does not depend on
        // whether the macro evaluates its argument.
        CV_ASSERT(ok);
    }
    // Switches are read through int32_t as well as ints. The cast from the untyped address is
    // unchecked: using this helper for a float row would compile and then read the float's bits as
    // an integer.
    auto int_at = [&](const char* key) { return static_cast<int32_t*>(set.GetValueAddress(key)); };
    m_vars.disable_logging = int_at("Debug\\disable logging");
    m_vars.disable_game_console_logging = int_at("Debug\\disable game console logging");
    m_vars.max_scene_objects = int_at("Memory\\Max scene objects");
    m_vars.max_game_objects = int_at("Memory\\Max game objects");
    // This is the address of the slot that holds the text pointer, one level more than for the
    // numbers, so a holder dereferences it once to reach the current text.
    m_vars.alternate_datapath = static_cast<char**>(set.GetValueAddress("Data\\alternate datapath"));
    m_vars.editor_mode = int_at("Render core\\editor mode");
    m_vars.show_ai_materials = int_at("Render core\\show AI materials");
    m_vars.show_lods = int_at("Render core\\show LODs");
    m_vars.managed_textures = int_at("Render core\\managed textures");
    m_vars.max_texsize = int_at("Render core\\max texsize");
    m_vars.disable_distance_culling = int_at("Render core\\VSD\\disable distance culling");
    m_vars.disable_lods = int_at("Render core\\VSD\\disable LODs");
    m_vars.disable_dmeshes = int_at("Render core\\Debug\\disable dmeshes");
    // The two volumes are Float rows, hence their own cast instead of int_at.
    m_vars.volume = static_cast<float*>(set.GetValueAddress("Soundsystem\\volume"));
    m_vars.music_volume = static_cast<float*>(set.GetValueAddress("Soundsystem\\music volume"));
    m_vars.ignore_dummies = int_at("Editor\\Ignore dummies");
}

// Gives each element of m_script_vars its name, this core as the object and its default, taken
// from the row of the same index. It touches neither the attribute set nor the string table, which
// is why the constructor can run it before either exists.
void CEngineCore::BindScriptVars()
{
    for (int i = 0; i < CSV_COUNT; ++i) {
        const t_script_var& var = kScriptVars[i];
        // Kinds other than 0 and 1 fall through to the int branch. For example,
        // "max_visibility_dist" has kind 1 and is bound as the float 500, while "num_subdiv_x" has
        // kind 3 and is bound as the int 6.
        if (var.kind == 0)
            m_script_vars[i].BindString(var.name, this, var.text);
        else if (var.kind == 1)
            m_script_vars[i].BindFloat(var.name, this, float(var.value));
        else
            m_script_vars[i].BindInt(var.name, this, int32_t(var.value));
    }
}

// Searches the names in the constant table, not the bound variables, and uses the shared index to
// pick the result: "verbose" matches row 31 and gives m_script_vars[31]. The comparison is
// case-sensitive. The pointer leads into the core's own array, so the caller must not delete it or
// keep it beyond the core.
CScriptGlobalVar* CEngineCore::FindScriptVar(const char* name)
{
    for (int i = 0; i < CSV_COUNT; ++i) {
        // The null test comes first because strcmp needs two valid strings; a null name thus runs
        // through the loop and ends at null.
        if (name && strcmp(kScriptVars[i].name, name) == 0)
            return &m_script_vars[i];
    }
    return nullptr;
}
