#include "platform/effect/fx_glsl.h"

#include <spirv_cross_c.h>

#include <set>

#include "platform/effect/fx_conventions.h"

namespace {

// The resources of one kind, empty when SPIRV-Cross has none.
struct t_resource_list {
    const spvc_reflected_resource* items = nullptr;
    size_t count = 0;
};

t_resource_list Resources(spvc_resources resources, spvc_resource_type type)
{
    t_resource_list list;
    if (spvc_resources_get_resource_list_for_type(resources, type, &list.items, &list.count) != SPVC_SUCCESS)
        list = {};
    return list;
}

// The text of a SPIR-V literal string starting at word `at` of the instruction's `count` words.
std::string LiteralString(const std::vector<uint32_t>& spirv, size_t at, size_t end)
{
    std::string text;
    for (size_t w = at; w < end; ++w)
        for (int b = 0; b < 4; ++b) {
            const char c = char((spirv[w] >> (8 * b)) & 0xFF);
            if (!c)
                return text;
            text.push_back(c);
        }
    return text;
}

class CGlslTranslation {
public:
    CGlslTranslation(EFxStage stage, std::string* error) : m_stage(stage), m_error(error) {}
    ~CGlslTranslation()
    {
        if (m_context)
            spvc_context_destroy(m_context);
    }

    bool Run(const std::vector<uint32_t>& spirv, std::string* glsl)
    {
        spvc_parsed_ir ir = nullptr;
        spvc_compiler_options options = nullptr;
        if (spvc_context_create(&m_context) != SPVC_SUCCESS)
            return Fail("cannot start SPIRV-Cross");
        if (spvc_context_parse_spirv(m_context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
            spvc_context_create_compiler(m_context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                         &m_compiler) != SPVC_SUCCESS ||
            spvc_compiler_create_compiler_options(m_compiler, &options) != SPVC_SUCCESS)
            return Fail(nullptr);
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
        // Only what the shader reads and writes: an effect declares the samplers of all its
        // techniques, and two of them may share a register when no shader reads both.
        spvc_resources resources = nullptr;
        spvc_set active = nullptr;
        if (spvc_compiler_install_compiler_options(m_compiler, options) != SPVC_SUCCESS ||
            spvc_compiler_build_combined_image_samplers(m_compiler) != SPVC_SUCCESS ||
            spvc_compiler_get_active_interface_variables(m_compiler, &active) != SPVC_SUCCESS ||
            spvc_compiler_set_enabled_interface_variables(m_compiler, active) != SPVC_SUCCESS ||
            spvc_compiler_create_shader_resources_for_active_variables(m_compiler, &resources, active) !=
                SPVC_SUCCESS)
            return Fail(nullptr);
        RenameUserNames(spirv);
        if (!Constants(resources) || !Samplers(resources) || !Interface(resources))
            return false;
        const char* source = nullptr;
        if (spvc_compiler_compile(m_compiler, &source) != SPVC_SUCCESS)
            return Fail(nullptr);
        *glsl = m_stage == EFxStage::VERTEX ? FxFinishVertexGlsl(source) : source;
        return true;
    }

private:
    bool Fail(const char* reason)
    {
        *m_error = reason ? reason : std::string("SPIRV-Cross: ") + spvc_context_get_last_error_string(m_context);
        return false;
    }

    void Unbind(spvc_variable_id id)
    {
        spvc_compiler_unset_decoration(m_compiler, id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(m_compiler, id, SpvDecorationDescriptorSet);
    }

    // HLSL written for Direct3D 9 names functions, parameters, variables, types and members
    // freely, also as GLSL's words and built-in functions (main, clamp, input, ...) or as the
    // layer's own names (ps_c, u_fog, d3d_clip_to_gl, ...): every name the shader gives gets a
    // prefix of its own (FxUserName), so that none can clash. The entry point stays GLSL's main,
    // GL's built-ins keep theirs, and what the layer names (constants, samplers, inputs and
    // outputs) is named again after this.
    void RenameUserNames(const std::vector<uint32_t>& spirv)
    {
        constexpr uint32_t kOpName = 5, kOpMemberName = 6, kOpEntryPoint = 15;
        uint32_t entry_point = 0;
        for (size_t at = 5; at < spirv.size();) {
            const uint32_t op = spirv[at] & 0xFFFF, count = spirv[at] >> 16;
            if (count == 0 || at + count > spirv.size())
                return;
            if (op == kOpEntryPoint && count > 2)
                entry_point = spirv[at + 2];
            else if (op == kOpName && count > 2 && spirv[at + 1] != entry_point) {
                const std::string name = LiteralString(spirv, at + 2, at + count);
                if (!name.empty() && name.compare(0, 3, "gl_") != 0)
                    spvc_compiler_set_name(m_compiler, spirv[at + 1], FxUserName(name).c_str());
            } else if (op == kOpMemberName && count > 3) {
                const std::string name = LiteralString(spirv, at + 3, at + count);
                if (!name.empty() && name.compare(0, 3, "gl_") != 0)
                    spvc_compiler_set_member_name(m_compiler, spirv[at + 1], spirv[at + 2], FxUserName(name).c_str());
            }
            at += count;
        }
    }

    // The constant block becomes the stage's register array.
    bool Constants(spvc_resources resources)
    {
        const t_resource_list blocks = Resources(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER);
        if (blocks.count > 1)
            return Fail("the shader has more than one constant block");
        for (size_t i = 0; i < blocks.count; ++i) {
            const spvc_reflected_resource& block = blocks.items[i];
            if (spvc_compiler_flatten_buffer_block(m_compiler, block.id) != SPVC_SUCCESS)
                return Fail(nullptr);
            spvc_compiler_set_name(m_compiler, block.id, FxConstantArrayName(m_stage));
            spvc_compiler_set_name(m_compiler, block.base_type_id, FxConstantArrayName(m_stage));
            Unbind(block.id);
        }
        return true;
    }

    // Samplers by their registers; a comparison sampler's pair with the
    // texture it reads takes the sampler's register.
    bool Samplers(spvc_resources resources)
    {
        std::set<std::string> names;
        auto name = [&](SpvId id, unsigned reg) {
            const std::string text = FxSamplerName(m_stage, reg);
            spvc_compiler_set_name(m_compiler, id, text.c_str());
            return names.insert(text).second;
        };
        const spvc_combined_image_sampler* pairs = nullptr;
        size_t count = 0;
        if (spvc_compiler_get_combined_image_samplers(m_compiler, &pairs, &count) != SPVC_SUCCESS)
            return Fail(nullptr);
        std::set<SpvId> combined;
        for (size_t i = 0; i < count; ++i) {
            combined.insert(pairs[i].combined_id);
            if (!name(pairs[i].combined_id,
                      spvc_compiler_get_decoration(m_compiler, pairs[i].sampler_id, SpvDecorationBinding)))
                return Fail("a comparison sampler reads more than one texture");
        }
        const t_resource_list sampled = Resources(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE);
        for (size_t i = 0; i < sampled.count; ++i) {
            const SpvId id = sampled.items[i].id;
            if (combined.count(id))
                continue;
            if (!name(id, spvc_compiler_get_decoration(m_compiler, id, SpvDecorationBinding)))
                return Fail("two samplers share a register");
            Unbind(id);
        }
        for (spvc_resource_type type : {SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS}) {
            const t_resource_list list = Resources(resources, type);
            for (size_t i = 0; i < list.count; ++i)
                Unbind(list.items[i].id);
        }
        return true;
    }

    // Inputs and outputs after their semantics; only the vertex inputs and
    // the pixel outputs keep their locations.
    bool Interface(spvc_resources resources)
    {
        for (const bool output : {false, true}) {
            const t_resource_list list =
                Resources(resources, output ? SPVC_RESOURCE_TYPE_STAGE_OUTPUT : SPVC_RESOURCE_TYPE_STAGE_INPUT);
            for (size_t i = 0; i < list.count; ++i) {
                const SpvId id = list.items[i].id;
                const char* semantic = spvc_compiler_get_decoration_string(m_compiler, id, SpvDecorationUserSemantic);
                if (!semantic || !*semantic)
                    return Fail("an input or output of the shader has no semantic");
                spvc_compiler_set_name(m_compiler, id, FxInterfaceName(m_stage, output, semantic).c_str());
                if ((m_stage == EFxStage::VERTEX) == output)
                    spvc_compiler_unset_decoration(m_compiler, id, SpvDecorationLocation);
            }
        }
        return true;
    }

    EFxStage m_stage;
    std::string* m_error;
    spvc_context m_context = nullptr;
    spvc_compiler m_compiler = nullptr;
};

}  // namespace

bool FxTranslateToGlsl(const std::vector<uint32_t>& spirv, EFxStage stage, std::string* glsl, std::string* error)
{
    return CGlslTranslation(stage, error).Run(spirv, glsl);
}
