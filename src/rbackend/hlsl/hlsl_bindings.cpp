// How an effect's parameters are bound (by semantic or by texture
// annotations) and how Apply sets the frame-class bindings.
#include "rbackend/hlsl/hlsl_shader.h"

#include "foundation/strings/crc32.h"
#include "platform/effect/d3dx_effect.h"
#include "rbackend/rbackend.h"
#include "render/rend_device.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace {

// One row of the table below. The kind tells Apply which value to set, and update_class picks the
// m_bindings list that receives the parameter.
struct t_semantic {
    const char* name;
    int32_t kind, update_class;
};

// Semantics the shader binds, compared without case.
constexpr t_semantic kSemantics[] = {
    {"TM_PROJECTION", FXB_PROJECTION, FXU_FRAME},
    {"TM_VIEW", FXB_VIEW, FXU_FRAME},
    {"TM_WORLD", FXB_WORLD, FXU_OBJECT},
    {"TM_WORLDVIEW", FXB_WORLDVIEW, FXU_OBJECT},
    {"TM_WORLDVIEWPROJECT", FXB_WORLDVIEWPROJECTION, FXU_OBJECT},
    {"TM_VIEWPROJECT", FXB_VIEWPROJECTION, FXU_FRAME},
    {"SET_BY_CALLER", FXB_SET_BY_CALLER, FXU_CALLER},
    {"PREMULT_WORLD", FXB_PREMULT_WORLD, FXU_OBJECT},
    {"PROJECTION", FXB_PROJECTION, FXU_FRAME},
    {"VIEW", FXB_VIEW, FXU_FRAME},
    {"WORLD", FXB_WORLD, FXU_OBJECT},
    {"WORLDVIEW", FXB_WORLDVIEW, FXU_OBJECT},
    {"WORLDVIEWPROJECTION", FXB_WORLDVIEWPROJECTION, FXU_OBJECT},
    {"VIEWPROJECTION", FXB_VIEWPROJECTION, FXU_FRAME},
    {"MATERIALAMBIENT", FXB_MATERIAL_AMBIENT, FXU_FRAME},
    {"MATERIALDIFFUSE", FXB_MATERIAL_DIFFUSE, FXU_FRAME},
    {"MATERIALSPECULAR", FXB_MATERIAL_SPECULAR, FXU_FRAME},
    {"MATERIALPOWER", FXB_MATERIAL_POWER, FXU_FRAME},
    {"TIME", FXB_TIME, FXU_FRAME},
};

// The whole name must match, so "WORLD" does not catch "WORLDVIEW" and the order of the rows does
// not matter. Null means the semantic is unknown.
const t_semantic* FindSemantic(const char* name)
{
    for (const t_semantic& semantic : kSemantics)
        if (strcasecmp(semantic.name, name) == 0)
            return &semantic;
    return nullptr;
}

// Samplers are not matched, so a sampler parameter without a semantic gets no binding.
bool IsTextureType(D3DXPARAMETER_TYPE type)
{
    return type == D3DXPT_TEXTURE || type == D3DXPT_TEXTURE2D || type == D3DXPT_TEXTURE3D ||
           type == D3DXPT_TEXTURECUBE;
}

// What a texture parameter's annotations say.
struct t_texture_notes {
    std::string name, type, rt_id;
    // -1 stands for "no unit given". It is also what a failed integer read leaves, so both cases
    // are treated alike.
    int tmu = -1;
    int flags = 0;
};

constexpr uint32_t kCubeTextureFlag = 256;

} // namespace

// Files one effect parameter into the binding lists. A semantic takes precedence: a texture that
// carries one is bound by it and its annotations are never read. Parameters with neither a
// semantic nor a texture type are passed over silently.
void CDX9_HLSL_Shader::ClassifyParameter(FxHandle parameter)
{
    D3DXPARAMETER_DESC desc = {};
    if (!parameter || FAILED(m_effect->GetParameterDesc(parameter, &desc)))
        return;
    if (desc.Semantic && *desc.Semantic) {
        const t_semantic* semantic = FindSemantic(desc.Semantic);
        if (!semantic) {
            Error("%s: param \"%s\" has unknown semantics (\"%s\") - ignored", "CDX9_HLSL_Shader", desc.Name,
                  desc.Semantic);
            return;
        }
        t_fx_binding binding;
        binding.kind = semantic->kind;
        binding.parameter = parameter;
        // The update class decides who sets the value later. For example, "TM_VIEW" lands in the
        // FXU_FRAME list that Apply walks, while "TM_WORLD" lands in FXU_OBJECT, which Apply
        // leaves alone.
        m_bindings[semantic->update_class].push_back(binding);
        return;
    }
    if (desc.Class == D3DXPC_OBJECT && IsTextureType(desc.Type))
        ClassifyTexture(parameter);
}

// Gathers all annotations first and chooses the binding afterwards, so the order in which the
// effect lists them has no influence.
void CDX9_HLSL_Shader::ClassifyTexture(FxHandle parameter)
{
    D3DXPARAMETER_DESC desc = {};
    m_effect->GetParameterDesc(parameter, &desc);
    t_texture_notes notes;
    for (UINT i = 0; i < desc.Annotations; ++i) {
        const FxHandle annotation = m_effect->GetAnnotation(parameter, i);
        D3DXPARAMETER_DESC note = {};
        if (!annotation || FAILED(m_effect->GetParameterDesc(annotation, &note)) || !note.Name)
            continue;
        // On failure the target string keeps its earlier value, which is empty unless an
        // annotation of that name was already read. A null text also becomes empty.
        const auto read_string = [&](std::string* out) {
            const char* text = nullptr;
            const HRESULT hr = m_effect->GetString(annotation, &text);
            if (FAILED(hr))
                Error("%s: GetStr(): %s", "CDX9_HLSL_Shader", D3DErrorText(int32_t(hr)));
            else
                *out = text ? text : "";
        };
        const auto read_int = [&](int* out) {
            int value = 0;
            const HRESULT hr = m_effect->GetInt(annotation, &value);
            if (FAILED(hr))
                Error("%s: GetInt(): %s", "CDX9_HLSL_Shader", D3DErrorText(int32_t(hr)));
            *out = FAILED(hr) ? -1 : value;
        };
        // Format, width, height and depth are read and dropped. They have their own branches so
        // that they are not reported as unknown annotations.
        std::string ignored_text;
        int ignored_number = 0;
        if (strcasecmp(note.Name, "name") == 0)
            read_string(&notes.name);
        else if (strcasecmp(note.Name, "type") == 0)
            read_string(&notes.type);
        else if (strcasecmp(note.Name, "rt_id") == 0)
            read_string(&notes.rt_id);
        else if (strcasecmp(note.Name, "format") == 0)
            read_string(&ignored_text);
        else if (strcasecmp(note.Name, "width") == 0 || strcasecmp(note.Name, "height") == 0 ||
                 strcasecmp(note.Name, "depth") == 0)
            read_int(&ignored_number);
        else if (strcasecmp(note.Name, "tmu") == 0)
            read_int(&notes.tmu);
        else if (strcasecmp(note.Name, "flags") == 0) {
            read_int(&notes.flags);
            // A failed read gives -1, which would turn into 0xFFFFFFFF, every flag set, in the
            // unsigned cast below.
            if (notes.flags < 0)
                notes.flags = 0;
        } else
            Error("Unknown %s annotation \"%s\"", "texture object", note.Name);
    }
    t_fx_binding binding;
    binding.parameter = parameter;
    // A name or a unit is enough for an ordinary texture binding, and this test comes first: an
    // "r_target" parameter that also has a tmu is bound as FXB_TEXTURE, not as a render target.
    if (!notes.name.empty() || notes.tmu != -1) {
        binding.kind = FXB_TEXTURE;
        binding.extra = uint32_t(notes.tmu);
        if (!notes.name.empty() && GetDevice()) {
            uint32_t flags = uint32_t(notes.flags);
            if (strcasecmp(notes.type.c_str(), "CUBE") == 0)
                flags += kCubeTextureFlag;
            binding.texture = GetDevice()->LoadTexture(notes.name.c_str(), flags);
            // Apply tests the handle against zero, so a failed load is stored as 0 and the
            // parameter is then skipped there.
            if (binding.texture == kNoTexture)
                binding.texture = 0;
        }
        m_bindings[FXU_FRAME].push_back(binding);
        // The range check guards the m_units array. A texture with a name but no unit still has
        // its binding, just no slot; if two parameters name the same unit, the later one keeps it.
        if (notes.tmu >= 0 && notes.tmu < kTextureUnits)
            m_units[notes.tmu] = parameter;
    } else if (strcasecmp(notes.type.c_str(), "r_target") == 0 && !notes.rt_id.empty()) {
        binding.kind = FXB_RENDER_TARGET;
        // Only the checksum of the id is kept. Apply hands it to the provider as the key of the
        // render target.
        binding.extra = Crc32(notes.rt_id.c_str());
        m_bindings[FXU_FRAME].push_back(binding);
    }
}

// Starts the current technique and sets the frame-class parameters. Returns 0 without a technique
// or effect, or when D3DX fails; a nonzero skip returns 1 with the effect untouched. After a full
// run the effect is still between Begin and End, so the caller has to finish it.
int CDX9_HLSL_Shader::Apply(int skip, int, float time, int, CRenderTargetProvider* provider)
{
    if (m_techniques.empty() || !m_effect)
        return 0;
    if (skip)
        return 1;
    CRendDevice* device = GetDevice();
    HRESULT hr = m_effect->SetTechnique(m_techniques[size_t(m_technique)].handle);
    if (device)
        (*device->GetStats())[STAT_TECHNIQUE_SETS]++;
    UINT passes = 0;
    // Begin is tried only if SetTechnique succeeded, so the one check below reports either
    // failure. The flags tell D3DX not to save shader and sampler state, so what the effect
    // changes there is not restored at End.
    if (SUCCEEDED(hr))
        hr = m_effect->Begin(&passes, D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE);
    if (FAILED(hr)) {
        Error("CDX9_HLSL_Shader::Apply(): %s", D3DErrorText(int32_t(hr)));
        return 0;
    }
    // Begin opens the technique but no pass yet.
    m_pass = -1;
    // Identity matrices stand in when there is no device to ask for its transforms.
    Matrix44 view, projection;
    view.SetIdentity();
    projection.SetIdentity();
    if (device) {
        device->GetTransform(TRANSFORM_VIEW, &view);
        device->GetTransform(TRANSFORM_PROJECTION, &projection);
    }
    // The world is not known here: the products with it are the identity's.
    Matrix44 world;
    world.SetIdentity();
    // Products are built on first use and kept for this call, so several parameters can share one:
    // 0 is view with world, 1 is projection with view and world, 2 is projection with view.
    Matrix44 products[3];
    bool computed[3] = {};
    const auto product = [&](int which) -> const Matrix44& {
        if (!computed[which]) {
            computed[which] = true;
            // Counts products built, not multiplications: index 1 adds one although it multiplies
            // twice.
            ++m_products_computed;
            if (which == 0)
                Matrix44Multiply(view, world, products[0]);
            else if (which == 1) {
                Matrix44 view_world;
                Matrix44Multiply(view, world, view_world);
                Matrix44Multiply(projection, view_world, products[1]);
            } else
                Matrix44Multiply(projection, view, products[2]);
        }
        return products[which];
    };
    for (const t_fx_binding& binding : m_bindings[FXU_FRAME]) {
        switch (binding.kind) {
        case FXB_PROJECTION:
            SetMatrix(binding.parameter, projection);
            break;
        case FXB_VIEW:
            SetMatrix(binding.parameter, view);
            break;
        case FXB_WORLDVIEW:
            SetMatrix(binding.parameter, product(0));
            break;
        case FXB_WORLDVIEWPROJECTION:
            SetMatrix(binding.parameter, product(1));
            break;
        case FXB_VIEWPROJECTION:
            SetMatrix(binding.parameter, product(2));
            break;
        case FXB_TEXTURE:
            // A zero handle leaves the parameter's present texture in place.
            if (binding.texture && device) {
                NoteParamSet();
                m_effect->SetTexture(binding.parameter, device->GetCachedBitmap(binding.texture));
            }
            break;
        case FXB_PREMULT_WORLD: {
            Matrix44 value = world;
            if (m_has_premult)
                Matrix44Multiply(m_premult, world, value);
            SetMatrix(binding.parameter, value);
            break;
        }
        case FXB_RENDER_TARGET:
            // Without a provider the parameter is not touched and keeps whatever texture it had.
            if (provider) {
                NoteParamSet();
                m_effect->SetTexture(binding.parameter, provider->GetRenderTargetTexture(binding.extra));
            }
            break;
        case FXB_TIME:
            SetFloat(binding.parameter, time);
            break;
        default:  // the world (none here), the material values and the caller's values
            break;
        }
    }
    return 1;
}
