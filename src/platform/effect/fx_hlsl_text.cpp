#include "platform/effect/fx_hlsl_text.h"

#include <algorithm>

namespace {

constexpr const char* kWrapperName = "fx_entry_point_";

}  // namespace

std::string FxHlslText(const CFxSource& source, const std::vector<t_fx_placement>& placements)
{
    std::vector<t_fx_edit> edits = source.edits;
    for (const t_fx_placement& placement : placements) {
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
    uint32_t copied = 0;
    for (const t_fx_edit& edit : edits) {
        text.append(source.text, copied, edit.begin - copied);
        text += edit.text;
        copied = edit.end;
    }
    text.append(source.text, copied, std::string::npos);
    return text;
}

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
    wrapper->clear();
    *entry = shader.entry;
    if (shader.args.empty())
        return true;
    *entry = kWrapperName;
    std::string params, call;
    size_t arg = 0;
    for (const t_fx_function_param& param : function->params) {
        if (!call.empty())
            call += ", ";
        if (param.uniform) {
            call += shader.args[arg++];
            continue;
        }
        params += (params.empty() ? "" : ", ") + param.text;
        call += param.name;
    }
    const std::string& file = source.files[shader.where.file];
    *wrapper = "\n#line " + std::to_string(shader.where.line) + " \"" + file + "\"\n" + function->return_type + " " +
               kWrapperName + "(" + params + ")" +
               (function->return_semantic.empty() ? "" : " : " + function->return_semantic) + " { " +
               (function->return_type == "void" ? "" : "return ") + shader.entry + "(" + call + "); }\n";
    return true;
}
