/*
 * Turns a parsed effect into the text the HLSL compiler reads. FxHlslText merges the parser's
 * edits with one register insertion per placement and rebuilds the text in a single pass from
 * front to back. FxEntryWrapper finds the function a compile statement names and writes a void
 * entry that fills a variable per non-uniform parameter, calls the function and copies the results
 * out. AddLeaves recurses through arrays and structs for it and gathers everything in one
 * t_wrapper_parts, whose leaf count inputs and outputs share.
 */
#include "platform/effect/fx_hlsl_text.h"

#include <algorithm>

#include "platform/effect/fx_conventions.h"

namespace {

constexpr const char* kWrapperName = "fx_entry_point_";
// Inputs and outputs of one entry point; Direct3D 9 has far fewer registers.
constexpr int kMaxLeaves = 128;

}  // namespace

std::string FxHlslText(const CFxSource& source, const std::vector<t_fx_placement>& placements)
{
    // A copy, so the source keeps its own edits and can be rendered again with other placements.
    std::vector<t_fx_edit> edits = source.edits;
    for (const t_fx_placement& placement : placements) {
        // The offset lies just behind the name or its ']': "float4 Tint;" at the start of the
        // text, bank 'c' and register 5, gets its insertion at byte 11 and becomes "float4 Tint :
        // register(c5);".
        const uint32_t at = source.params[placement.param].placement_offset;
        edits.push_back(
            {at, at, " : register(" + std::string(1, placement.bank) + std::to_string(placement.reg) + ")"});
    }
    // An insertion goes before a removal that starts at the same byte.
    std::stable_sort(edits.begin(), edits.end(), [](const t_fx_edit& a, const t_fx_edit& b) {
        return a.begin < b.begin || (a.begin == b.begin && a.end == a.begin && b.end != b.begin);
    });
    std::string text;
    text.reserve(source.text.size() + 32 * placements.size());
    // First byte of the source text not yet copied or removed. The edits must not overlap, because
    // edit.begin - copied is unsigned and would wrap to a huge length.
    uint32_t copied = 0;
    for (const t_fx_edit& edit : edits) {
        text.append(source.text, copied, edit.begin - copied);
        text += edit.text;
        copied = edit.end;
    }
    text.append(source.text, copied, std::string::npos);
    return text;
}

namespace {

// The wrapper's parameters and the statements that move its leaves.
struct t_wrapper_parts {
    EFxStage stage;
    const CFxSource* source;
    std::string params, before, after;
    int leaves = 0;
};

std::string TypeText(const t_fx_type& type)
{
    const char* base = type.type == D3DXPT_BOOL ? "bool" : type.type == D3DXPT_INT ? "int" : "float";
    return base + FxDimsText(type);
}

// Adds the leaves of a value reached by `access`: itself, its array
// elements or its struct members; false past kMaxLeaves.
bool AddLeaves(t_wrapper_parts* parts, bool output, const std::string& access, std::string type_text,
               const t_fx_type* type, UINT elements, const std::string& semantic)
{
    // Arrays are unfolded before the type is looked at, and each element recurses with 0 elements,
    // so an array of structs becomes s[0].a, s[0].b, s[1].a and so on.
    if (elements > 0) {
        if (elements > kMaxLeaves)
            return false;
        for (UINT e = 0; e < elements; ++e)
            if (!AddLeaves(parts, output, access + "[" + std::to_string(e) + "]", type_text, type, 0,
                           semantic.empty() ? semantic : FxSemanticPlus(semantic, e)))
                return false;
        return true;
    }
    // A parameter is named by its type's text, a member carries its type;
    // a word of the language wins over a struct of the same name.
    t_fx_type named;
    // `named` lives outside this block because `type` may point to it until the leaf is mapped.
    if (!type) {
        if (type_text.compare(0, 7, "struct ") == 0)
            type_text.erase(0, 7);
        if (FxNumericWord(type_text, &named))
            type = &named;
        else
            type = parts->source->FindStruct(type_text);
    }
    // Struct members bring their own semantics; one written on the struct itself is not passed
    // down. A name that is neither numeric nor a known struct leaves `type` null and reaches the
    // mapping as text.
    if (type && type->cls == D3DXPC_STRUCT) {
        for (const t_fx_member& member : type->members)
            if (!AddLeaves(parts, output, access + "." + member.name, TypeText(member.type), &member.type,
                           member.elements, member.semantic))
                return false;
        return true;
    }
    if (parts->leaves >= kMaxLeaves)
        return false;
    const t_fx_leaf_mapping mapping = FxMapLeaf(parts->stage, output, type, type_text, semantic);
    const std::string name = "fx_leaf" + std::to_string(parts->leaves++) + "_";
    parts->params += std::string(parts->params.empty() ? "" : ", ") + (output ? "out " : "") + mapping.type + " " +
                     name + (mapping.semantic.empty() ? "" : " : " + mapping.semantic);
    // An output leaf is assigned from the variable after the call, an input leaf is read into it
    // before the call; the prefix and suffix wrap the right-hand side in both cases.
    if (output)
        parts->after += "    " + name + " = " + mapping.prefix + access + mapping.suffix + ";\n";
    else
        parts->before += "    " + access + " = " + mapping.prefix + name + mapping.suffix + ";\n";
    return true;
}

}  // namespace

bool FxEntryWrapper(const CFxSource& source, const t_fx_shader_decl& shader, std::string* wrapper, std::string* entry,
                    t_fx_error* error)
{
    const t_fx_function* function = source.FindEntry(shader.entry, shader.args.size());
    if (!function) {
        error->where = shader.where;
        error->message = "no function '" + shader.entry + "' with " + std::to_string(shader.args.size()) +
                         " uniform parameters to compile";
        return false;
    }
    // Every parameter goes through a variable of its own type: inputs are
    // filled from the wrapper's leaves before the call, outputs copied to
    // them after it.
    t_wrapper_parts parts{shader.stage, &source, "", "", "", 0};
    std::string declarations, call;
    size_t arg = 0;
    bool complete = true;
    for (size_t k = 0; k < function->params.size(); ++k) {
        const t_fx_function_param& param = function->params[k];
        call += call.empty() ? "" : ", ";
        // A uniform parameter takes the next compile argument and makes no leaf: f(float2 uv,
        // uniform int n) compiled with "3" is called as f(fx_param0_, 3). The index stays in range
        // because FindEntry was given the number of arguments.
        if (param.uniform) {
            call += shader.args[arg++];
            continue;
        }
        const std::string variable = "fx_param" + std::to_string(k) + "_";
        declarations += "    " + param.type_text + " " + variable +
                        (param.elements ? "[" + std::to_string(param.elements) + "]" : "") + ";\n";
        call += variable;
        // An inout parameter is both, so its leaves are added once per direction and count twice
        // toward the limit.
        const bool in = param.direction != EFxDirection::OUT, out = param.direction != EFxDirection::IN;
        complete = complete && (!in || AddLeaves(&parts, false, variable, param.type_text, nullptr, param.elements,
                                                 param.semantic));
        complete = complete && (!out || AddLeaves(&parts, true, variable, param.type_text, nullptr, param.elements,
                                                  param.semantic));
    }
    const bool returns = function->return_type != "void";
    complete = complete &&
               (!returns || AddLeaves(&parts, true, "fx_result_", function->return_type, nullptr, 0,
                                      function->return_semantic));
    if (!complete) {
        error->where = shader.where;
        error->message = "'" + shader.entry + "' has more than " + std::to_string(kMaxLeaves) + " inputs and outputs";
        return false;
    }
    *entry = kWrapperName;
    // The newline in front keeps #line at the start of a line, and the directive makes errors in
    // the wrapper point to the compile statement.
    const std::string& file = source.files[shader.where.file];
    *wrapper = "\n#line " + std::to_string(shader.where.line) + " \"" + file + "\"\nvoid " + kWrapperName + "(" +
               parts.params + ")\n{\n" + declarations + parts.before + "    " +
               (returns ? function->return_type + " fx_result_ = " : "") + shader.entry + "(" + call + ");\n" +
               parts.after + "}\n";
    return true;
}
