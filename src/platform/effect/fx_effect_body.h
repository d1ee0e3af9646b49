// What an effect is made of once created: its parameters with their handle
// records and values, its techniques and passes with their states, and each
// pass's compiled shaders with the parameters they read in their registers.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/effect/d3dx_effect.h"
#include "platform/effect/fx_compiler.h"
#include "platform/effect/fx_params.h"

// A compiled shader of a pass, with its reads resolved to parameters.
struct t_fx_stage_use {
    std::shared_ptr<const t_fx_compiled_stage> code;  // null: no shader
    struct t_constant {
        int param;
        UINT reg, count;
    };
    struct t_sampler {
        int param;
        UINT reg;
    };
    std::vector<t_constant> constants;
    std::vector<t_sampler> samplers;
};

struct t_fx_pass {
    std::string name;
    std::vector<t_fx_node*> annotations;
    std::vector<t_fx_state> states;  // `param` is a top-level parameter index
    t_fx_stage_use vertex, pixel;
};

struct t_fx_technique {
    std::string name;
    std::vector<t_fx_node*> annotations;
    std::vector<std::unique_ptr<t_fx_pass>> passes;
};

class CFxEffectBody {
public:
    CFxEffectBody() = default;
    CFxEffectBody(const CFxEffectBody&) = delete;
    CFxEffectBody& operator=(const CFxEffectBody&) = delete;
    // Lets go of the shared parameters in the pool.
    ~CFxEffectBody();

    // Creates the parameters (shared ones through `pool`, which may be null
    // and must outlive the body), the techniques, and compiles every pass's
    // shaders. False with the errors.
    bool Build(const CFxSource& source, ID3DXEffectPool* pool, std::string* errors);

    // Handle records by handle; null for anything else (a name, a handle of
    // another kind or of another effect).
    t_fx_node* Node(FxHandle handle) const { return Find<t_fx_node>(handle, EKind::NODE); }
    t_fx_technique* Technique(FxHandle handle) const { return Find<t_fx_technique>(handle, EKind::TECHNIQUE); }
    t_fx_pass* Pass(FxHandle handle) const { return Find<t_fx_pass>(handle, EKind::PASS); }
    // The annotations of a parameter, technique or pass; null for a bad handle.
    const std::vector<t_fx_node*>* Annotations(FxHandle handle) const;

    static FxHandle HandleOf(const void* record) { return static_cast<FxHandle>(record); }

    std::vector<t_fx_node*> params;  // the top level, in declaration order
    std::vector<std::unique_ptr<t_fx_technique>> techniques;

private:
    enum class EKind : uint8_t { NODE, TECHNIQUE, PASS };

    template <class T>
    T* Find(FxHandle handle, EKind kind) const
    {
        const auto found = m_handles.find(handle);
        return found != m_handles.end() && found->second == kind
                   ? static_cast<T*>(const_cast<void*>(static_cast<const void*>(handle)))
                   : nullptr;
    }

    t_fx_node* MakeNode(const std::string& name, const t_fx_type& type, UINT elements, t_fx_storage* storage,
                        size_t offset, int param);
    std::vector<t_fx_node*> MakeAnnotations(const std::vector<t_fx_annotation>& annotations);
    bool BindStage(const CFxSource& source, std::shared_ptr<const t_fx_compiled_stage> code, t_fx_stage_use* use);

    std::vector<std::unique_ptr<t_fx_node>> m_nodes;
    std::vector<std::shared_ptr<t_fx_storage>> m_storage;
    std::unordered_map<FxHandle, EKind> m_handles;
    ID3DXEffectPool* m_pool = nullptr;
    std::vector<std::string> m_shared;  // names entered in the pool
};
