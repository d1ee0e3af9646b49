/*
 * Turns one shader declaration of an effect source into a compiled stage: SPIR-V, GLSL and the
 * registers it reads. CompileFxShader builds the wrapper, takes or makes the first register
 * placements, forms a key, and looks first in the process-wide map and then on disk before it
 * compiles. Compile runs glslang and reflection once with those placements, and a second time when
 * the shader reads a parameter that got no register. MakeStage then turns byte offsets into
 * registers, and the GLSL translation comes last because it works from the SPIR-V stored in the
 * stage.
 */
#include "platform/effect/fx_compiler.h"
#include "platform/effect/fx_disk_cache.h"

#include <spirv_cross_c.h>

#include <algorithm>
#include <unordered_map>

#include "platform/effect/fx_glsl.h"
#include "platform/effect/fx_glslang.h"
#include "platform/effect/fx_hlsl_text.h"

namespace {

// The constants and samplers a compiled shader reads, as SPIR-V places them.
struct t_fx_reflection {
    struct t_member {
        std::string name;
        // Both in bytes within the constant block; MakeStage converts them to 16-byte registers.
        unsigned offset = 0;
        size_t size = 0;
    };
    std::vector<t_member> constants;
    std::vector<t_fx_sampler_slot> samplers;  // reg = the binding
};

// The outcome of one key. A null `stage` is a remembered failure with its text in `errors`, so a
// shader that fails is not compiled again until the map is cleared.
struct t_cache_entry {
    std::shared_ptr<const t_fx_compiled_stage> stage;
    std::string errors;
};

std::unordered_map<std::string, t_cache_entry>& Cache()
{
    static std::unordered_map<std::string, t_cache_entry> cache;
    return cache;
}

// The start of an error line, such as "a.fx(12): error: ". A file index outside the list gives an
// empty file name instead of reading past the end.
std::string PlaceText(const CFxSource& source, const t_fx_shader_decl& shader)
{
    const t_fx_location& at = shader.where;
    return (at.file < source.files.size() ? source.files[at.file] : std::string()) + "(" + std::to_string(at.line) +
           "): error: ";
}

// Appends to `out` the constants and samplers the SPIR-V really uses. Each step runs only while
// `ok` holds, so a failure falls through to the one place that reads the error and frees the
// context.
bool Reflect(const std::vector<uint32_t>& spirv, t_fx_reflection* out, std::string* errors)
{
    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) {
        *errors = "error: cannot start SPIRV-Cross\n";
        return false;
    }
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_set active = nullptr;
    spvc_resources resources = nullptr;
    // The compiler takes over the parsed module, and the resource list is cut down to the
    // variables the shader reaches. Without that, unread samplers would count against the
    // profile's limit.
    bool ok = spvc_context_parse_spirv(context, spirv.data(), spirv.size(), &ir) == SPVC_SUCCESS &&
              spvc_context_create_compiler(context, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                           &compiler) == SPVC_SUCCESS &&
              spvc_compiler_get_active_interface_variables(compiler, &active) == SPVC_SUCCESS &&
              spvc_compiler_create_shader_resources_for_active_variables(compiler, &resources, active) == SPVC_SUCCESS;
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    ok = ok && spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count) ==
                   SPVC_SUCCESS;
    for (size_t i = 0; ok && i < count; ++i) {
        const spvc_type block = spvc_compiler_get_type_handle(compiler, list[i].base_type_id);
        const spvc_buffer_range* ranges = nullptr;
        size_t range_count = 0;
        // Only block members the shader accesses come back as ranges: a block of three members
        // with one read yields one constant.
        ok = spvc_compiler_get_active_buffer_ranges(compiler, list[i].id, &ranges, &range_count) == SPVC_SUCCESS;
        for (size_t r = 0; ok && r < range_count; ++r) {
            t_fx_reflection::t_member member;
            member.name = spvc_compiler_get_member_name(compiler, list[i].base_type_id, ranges[r].index);
            // Offset and size are those of the whole declared member, even when the shader reads
            // just part of it.
            ok = spvc_compiler_type_struct_member_offset(compiler, block, ranges[r].index, &member.offset) ==
                     SPVC_SUCCESS &&
                 spvc_compiler_get_declared_struct_member_size(compiler, block, ranges[r].index, &member.size) ==
                     SPVC_SUCCESS;
            out->constants.push_back(std::move(member));
        }
    }
    // Samplers, and the comparison samplers that SampleCmp reads apart from its texture.
    for (spvc_resource_type type : {SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS}) {
        ok = ok && spvc_resources_get_resource_list_for_type(resources, type, &list, &count) == SPVC_SUCCESS;
        for (size_t i = 0; ok && i < count; ++i)
            out->samplers.push_back(
                {list[i].name, spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding)});
    }
    // The error string belongs to the context, so it is copied before the context is destroyed.
    // Destroying the context also frees every SPIRV-Cross object made from it.
    if (!ok)
        *errors = std::string("error: SPIRV-Cross: ") + spvc_context_get_last_error_string(context) + "\n";
    spvc_context_destroy(context);
    return ok;
}

// Compiles with the placements and reads back what the shader reads.
bool CompileAndReflect(const CFxSource& source, const std::vector<t_fx_placement>& placements,
                       const std::string& wrapper, const std::string& entry, EFxStage stage,
                       std::vector<uint32_t>* spirv, t_fx_reflection* reflection, std::string* errors)
{
    // Compile may call this twice with the same outputs, and Reflect only appends, so what the
    // first pass left must go.
    spirv->clear();
    *reflection = t_fx_reflection();
    const EShLanguage language = stage == EFxStage::VERTEX ? EShLangVertex : EShLangFragment;
    // The wrapper follows the source text because it calls the entry declared there. Reflection
    // runs only when glslang succeeded. The source must have at least one file, whose name is
    // handed to glslang.
    return FxCompileHlslToSpirv(FxHlslText(source, placements) + wrapper, source.files[0].c_str(),
                                source.cast_macros.c_str(), entry.c_str(), language, spirv, errors) &&
           Reflect(*spirv, reflection, errors);
}

// True when every name in `used` has a placement. Placements point at parameters by index, while
// reflection knows only compiled names, so the comparison goes through hlsl_name. An empty `used`
// gives true.
bool AllPlaced(const CFxSource& source, const std::vector<t_fx_placement>& placements,
               const std::vector<std::string>& used)
{
    return std::all_of(used.begin(), used.end(), [&](const std::string& name) {
        return std::any_of(placements.begin(), placements.end(), [&](const t_fx_placement& placement) {
            return source.params[placement.param].hlsl_name == name;
        });
    });
}

// The compiled shader from a compile with every read parameter placed.
bool MakeStage(const CFxSource& source, const t_fx_shader_decl& shader, UINT limit, std::vector<uint32_t> spirv,
               const t_fx_reflection& reflection, t_fx_compiled_stage* stage, std::string* errors)
{
    stage->stage = shader.stage;
    stage->profile = shader.profile;
    stage->entry = shader.entry;
    stage->spirv = std::move(spirv);
    for (const t_fx_reflection::t_member& member : reflection.constants) {
        // A Direct3D 9 register is 16 bytes, so a constant has to start on a multiple of 16:
        // offset 32 is register 2, offset 36 is refused.
        if (member.offset % 16 != 0) {
            *errors = PlaceText(source, shader) + "constant '" + member.name + "' lies off its register\n";
            return false;
        }
        // The size is rounded up to whole registers. Offset 32 with size 20 gives register 2 and
        // count 2, which brings `registers` to at least 4.
        const UINT reg = member.offset / 16, count = UINT((member.size + 15) / 16);
        stage->constants.push_back({member.name, reg, count});
        stage->registers = std::max(stage->registers, reg + count);
    }
    stage->samplers = reflection.samplers;
    // `registers` is the end of the highest range and not a sum, so gaps between the constants
    // count towards the limit too.
    if (stage->registers > limit) {
        *errors = PlaceText(source, shader) + "the shader reads " + std::to_string(stage->registers) +
                  " constant registers; " + shader.profile + " has " + std::to_string(limit) + "\n";
        return false;
    }
    return true;
}

// What one compile of a shader starts from: the wrapper and its entry, the register limits of the
// stage and the first placements (every parameter as far as the banks hold them).
struct t_compile_input {
    std::string wrapper, entry;
    // [0] is the constant registers, [1] the samplers, in the order FxPlaceParameters takes them.
    UINT limits[2] = {0, 0};
    std::vector<t_fx_placement> placements;
    uint64_t text_hash = 0;  // FxHash of the text with those placements
};

std::shared_ptr<const t_fx_compiled_stage> Compile(const CFxSource& source, const t_fx_shader_decl& shader,
                                                   const t_compile_input& input, std::string* errors)
{
    const UINT* limits = input.limits;
    std::vector<t_fx_placement> placements = input.placements;
    std::vector<uint32_t> spirv;
    t_fx_reflection reflection;
    if (!CompileAndReflect(source, placements, input.wrapper, input.entry, shader.stage, &spirv, &reflection, errors))
        return nullptr;
    // When the shader reads a parameter that did not fit, again with only those it reads.
    std::vector<std::string> used;
    // Constants and samplers go into one list, since placements cover both kinds.
    for (const t_fx_reflection::t_member& member : reflection.constants)
        used.push_back(member.name);
    for (const t_fx_sampler_slot& sampler : reflection.samplers)
        used.push_back(sampler.name);
    // The first placements go in declaration order until a bank is full, so a late parameter the
    // shader reads may have none. Placing only the names read can free enough room for it.
    if (!AllPlaced(source, placements, used)) {
        UINT needed[2];
        placements = FxPlaceParameters(source, &used, limits[0], limits[1], needed);
        // Just the samplers are checked here; MakeStage checks the constants against their limit
        // from what the second reflection reports.
        if (needed[1] > limits[1]) {
            *errors = PlaceText(source, shader) + "the shader reads " + std::to_string(needed[1]) + " samplers; " +
                      shader.profile + " has " + std::to_string(limits[1]) + "\n";
            return nullptr;
        }
        if (!CompileAndReflect(source, placements, input.wrapper, input.entry, shader.stage, &spirv, &reflection,
                               errors))
            return nullptr;
    }
    auto stage = std::make_shared<t_fx_compiled_stage>();
    // The SPIR-V is moved into the stage here, so the translation below must read stage->spirv and
    // not the local vector.
    if (!MakeStage(source, shader, limits[0], std::move(spirv), reflection, stage.get(), errors))
        return nullptr;
    std::string reason;
    if (!FxTranslateToGlsl(stage->spirv, shader.stage, &stage->glsl, &reason)) {
        *errors = PlaceText(source, shader) + reason + "\n";
        return nullptr;
    }
    return stage;
}

// The cache key: everything the compile reads, so that two shaders share a key only when they
// compile to the same result: the text with its sampler registers and placements, the cast macros
// of int and bool parameters, the file names, the stage, the profile, the entry and its arguments.
// (Two compile statements that differ only in where they stand share their result.)
std::string CacheKey(const CFxSource& source, const t_fx_shader_decl& shader, const t_compile_input& input)
{
    // Hashes are chained by passing the previous one as the start value. The newline after each
    // file name keeps the lists "a", "bc" and "ab", "c" apart.
    uint64_t hash = FxHash(source.cast_macros, input.text_hash);
    for (const std::string& file : source.files)
        hash = FxHash(file + '\n', hash);
    std::string key = std::to_string(hash) + "|" + std::to_string(int(shader.stage)) + "|" + shader.profile + "|" +
                      shader.entry;
    for (const std::string& arg : shader.args)
        key += "|" + arg;
    return key;
}

}  // namespace

// The cast to uint8_t stops bytes above 127 from being sign-extended into the upper bits. Hashing
// "a" and continuing with "b" equals hashing "ab". Disk entries take their file names and
// checksums from this function, so changing it makes existing ones unusable.
uint64_t FxHash(std::string_view bytes, uint64_t hash)
{
    for (const char c : bytes) {
        hash ^= uint8_t(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// `index` must lie within source.shaders. A wrapper error returns before the cache is consulted
// and is not remembered there.
std::shared_ptr<const t_fx_compiled_stage> CompileFxShader(const CFxSource& source, size_t index, std::string* errors,
                                                           t_fx_stage_keys* shared)
{
    const t_fx_shader_decl& shader = source.shaders[index];
    t_compile_input input;
    t_fx_error error;
    if (!FxEntryWrapper(source, shader, &input.wrapper, &input.entry, &error)) {
        *errors = FormatFxError(source.files, error) + "\n";
        return nullptr;
    }
    const bool vertex = shader.stage == EFxStage::VERTEX;
    input.limits[0] = vertex ? kFxVertexConstants : kFxPixelConstants;
    input.limits[1] = vertex ? kFxVertexSamplers : kFxPixelSamplers;
    t_fx_stage_keys own;
    // Without `shared` the keys live in `own` for this call; otherwise the caller's object is
    // filled by the first shader and reused by the next ones.
    t_fx_stage_keys& keys = shared ? *shared : own;
    if (!keys.made) {
        UINT needed[2];
        // The placements depend on the stage's limits, so one keys object must not serve both
        // vertex and pixel shaders. `needed` is ignored: parameters that do not fit matter only if
        // the shader reads them, which Compile finds out.
        keys.placements = FxPlaceParameters(source, nullptr, input.limits[0], input.limits[1], needed);
        keys.text_hash = FxHash(FxHlslText(source, keys.placements));
        keys.made = true;
    }
    input.placements = keys.placements;
    input.text_hash = keys.text_hash;
    std::string key = CacheKey(source, shader, input);
    auto found = Cache().find(key);
    if (found == Cache().end()) {
        t_cache_entry entry;
        auto cached = std::make_shared<t_fx_compiled_stage>();
        if (FxLoadCachedStage(key, cached.get())) {
            entry.stage = std::move(cached);
        } else {
            entry.stage = Compile(source, shader, input, &entry.errors);
            // Only a success goes to disk. A failure stays in memory, so the next run compiles
            // that shader again.
            if (entry.stage)
                FxStoreCachedStage(key, *entry.stage);
        }
        found = Cache().emplace(std::move(key), std::move(entry)).first;
    }
    *errors = found->second.errors;
    // The caller shares ownership of the cached stage, which is const because later requests with
    // the same key get the same object.
    return found->second.stage;
}

// Stages that callers still hold stay alive. Disk entries are untouched, so the next request may
// load from there instead of compiling.
void FxClearCompileCache()
{
    Cache().clear();
}
