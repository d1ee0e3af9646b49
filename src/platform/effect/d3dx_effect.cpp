// Creation of effects, pools and buffers; the effect's description,
// lookups, techniques and the order of its pass calls. The value calls are
// in fx_values.cpp.
#include "platform/effect/d3dx_effect.h"

#include <strings.h>

#include <algorithm>

#include "foundation/kernel/debug_output.h"
#include "platform/effect/fx_effect_body.h"
#include "platform/effect/fx_parser.h"
#include "platform/effect/fx_passes.h"
#include "platform/effect/fx_preprocess.h"

namespace {

// The name of the main text in messages, as D3DX names text in memory.
constexpr const char* kMainName = "memory";

// Shared failure exit of D3DXCreateEffect: it hands the messages to the caller or to the debugger
// output, and its fixed E_FAIL lets each failing step return in one statement.
HRESULT Report(const std::string& messages, ID3DXBuffer** errors)
{
    if (errors) {
        std::vector<uint8_t> text(messages.begin(), messages.end());
        // The buffer is read as a C string, so the terminator has to be part of its bytes: a
        // 10-character message makes an 11-byte buffer.
        text.push_back(0);
        *errors = new ID3DXBuffer(std::move(text));
    } else {
        DebugPrintf("effect: %s", messages.c_str());
    }
    return E_FAIL;
}

// Turns an index into a handle for both kinds of list in the body: raw pointers (parameters,
// annotations, children) and owning smart pointers (techniques, passes). An index at or past the
// end gives null, which the index lookups pass on and FindNextValidTechnique uses as its end mark.
template <class T>
FxHandle HandleAt(const std::vector<T>& list, UINT index)
{
    if (index >= list.size())
        return nullptr;
    if constexpr (std::is_pointer_v<T>)
        return CFxEffectBody::HandleOf(list[index]);
    else
        return CFxEffectBody::HandleOf(list[index].get());
}

// The first record whose name (or semantic, without regard to case) matches.
template <class T, class Match>
FxHandle FindHandle(const std::vector<T>& list, Match match)
{
    for (UINT i = 0; i < list.size(); ++i)
        if (match(*list[i]))
            return HandleAt(list, i);
    return nullptr;
}

}  // namespace

// One pool entry. The entry holds its own reference on the storage, so the value lives at least as
// long as the entry does, whichever effect created it.
struct ID3DXEffectPool::t_shared {
    std::string name, signature;
    std::shared_ptr<t_fx_storage> storage;
    // Counts Share calls not yet matched by Unshare. It is separate from the shared_ptr's count,
    // which also includes the entry's own reference.
    int users = 0;
};

// Constructor and destructor are defined here, after t_shared is complete, because the header only
// declares that type and the vector of it needs the full definition to destroy its elements.
ID3DXEffectPool::ID3DXEffectPool() = default;
ID3DXEffectPool::~ID3DXEffectPool() = default;

// The caller must go on with the storage returned, not with the one it passed: when the name is
// already in the pool, `fresh` is dropped and the existing value wins. Each successful call needs
// one Unshare with the same name.
std::shared_ptr<t_fx_storage> ID3DXEffectPool::Share(const std::string& name, const std::string& signature,
                                                     std::shared_ptr<t_fx_storage> fresh)
{
    for (t_shared& shared : m_shared) {
        if (shared.name != name)
            continue;
        // A clash returns before the count is raised, so a refused caller has no share to give
        // back.
        if (shared.signature != signature)
            return nullptr;
        ++shared.users;
        return shared.storage;
    }
    m_shared.push_back({name, signature, std::move(fresh), 1});
    return m_shared.back().storage;
}

void ID3DXEffectPool::Unshare(const std::string& name)
{
    for (auto it = m_shared.begin(); it != m_shared.end(); ++it) {
        // The count falls only on the entry whose name matches, since the name is tested first.
        // With two users the first call leaves 1 and keeps the entry, the second reaches 0 and
        // erases it. Returning right after the erase matters, as it invalidates the iterator.
        if (it->name == name && --it->users == 0) {
            m_shared.erase(it);
            return;
        }
    }
}

HRESULT D3DXCreateEffectPool(ID3DXEffectPool** pool)
{
    if (!pool)
        return D3DERR_INVALIDCALL;
    *pool = new ID3DXEffectPool();
    return D3D_OK;
}

// Runs preprocessing, parsing and building in turn, each step working on the result of the one
// before, and stops at the first that fails. `*effect` is set only once the body is complete, so a
// failure in any step leaves it null. The unnamed flags argument has no influence.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT size, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors)
{
    // Cleared before the arguments are checked, so a caller that gets D3DERR_INVALIDCALL finds
    // null here and not a stale pointer.
    if (errors)
        *errors = nullptr;
    if (!device || !data || !effect)
        return D3DERR_INVALIDCALL;
    *effect = nullptr;
    std::string text, messages;
    if (!PreprocessEffect(data, size, defines, include, kMainName, &text, &messages))
        return Report(messages, errors);
    // Declared outside the parse call because its file list is also needed when parsing fails, to
    // put a file name into the message.
    CFxSource source;
    t_fx_error error;
    if (!ParseEffect(std::move(text), kMainName, &source, &error))
        return Report(FormatFxError(source.files, error) + "\n", errors);
    auto body = std::make_unique<CFxEffectBody>();
    if (!body->Build(source, pool, &messages))
        return Report(messages, errors);
    *effect = new ID3DXEffect(device, pool, std::move(body));
    return D3D_OK;
}

// The runner is built from *m_body, the member, as the parameter has been moved from by then. This
// relies on m_body being declared before m_runner in the class, since members are initialised in
// declaration order.
ID3DXEffect::ID3DXEffect(IDirect3DDevice9* device, ID3DXEffectPool* pool, std::unique_ptr<CFxEffectBody> body)
    : m_device(device),
      m_pool(pool),
      m_body(std::move(body)),
      m_runner(std::make_unique<CFxPassRunner>(device, *m_body))
{
    m_device->AddRef();
    if (m_pool)
        m_pool->AddRef();
    // An effect without techniques is valid; m_technique then stays null and Begin refuses.
    if (!m_body->techniques.empty())
        m_technique = m_body->techniques.front().get();
}

ID3DXEffect::~ID3DXEffect()
{
    // The runner was made over the body and the device, so it goes before either of them. The
    // device reference is dropped last.
    m_runner.reset();
    m_body.reset();  // lets go of the pool's shared values first
    if (m_pool)
        m_pool->Release();
    m_device->Release();
}

t_fx_node* ID3DXEffect::Node(FxHandle handle) const
{
    return m_body->Node(handle);
}

t_fx_technique* ID3DXEffect::Technique(FxHandle handle) const
{
    return m_body->Technique(handle);
}

// Common search behind the lookups by name and by semantic; `match` decides on one node.
template <class Match>
FxHandle ID3DXEffect::FindChild(FxHandle parent, Match match) const
{
    if (!parent)
        return FindHandle(m_body->params, match);
    const t_fx_node* node = Node(parent);
    // An array of structs has class D3DXPC_STRUCT too, but its children are elements, not members.
    // Hence the test for 0 elements: a caller must first take an element and then look up the
    // member in it.
    return node && node->type.cls == D3DXPC_STRUCT && node->elements == 0 ? FindHandle(node->children, match) : nullptr;
}

HRESULT ID3DXEffect::GetDesc(D3DXEFFECT_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Creator = "Corvane effect layer (glslang HLSL)";
    desc->Parameters = UINT(m_body->params.size());
    desc->Techniques = UINT(m_body->techniques.size());
    desc->Functions = 0;
    return D3D_OK;
}

// The strings in the description point into the effect's own records, so they must not be freed or
// used after the effect is gone.
HRESULT ID3DXEffect::GetParameterDesc(FxHandle parameter, D3DXPARAMETER_DESC* desc)
{
    const t_fx_node* node = Node(parameter);
    if (!node || !desc)
        return D3DERR_INVALIDCALL;
    desc->Name = node->name.c_str();
    desc->Semantic = node->semantic.empty() ? nullptr : node->semantic.c_str();
    desc->Class = node->type.cls;
    desc->Type = node->type.type;
    desc->Rows = node->type.rows;
    desc->Columns = node->type.columns;
    desc->Elements = node->elements;
    desc->Annotations = UINT(node->annotations.size());
    // Taken from the type and not from the children, so an array of 4 structs with 3 members each
    // reports 3 here and 4 in Elements.
    desc->StructMembers = node->type.cls == D3DXPC_STRUCT ? UINT(node->type.members.size()) : 0;
    desc->Flags = node->flags;
    desc->Bytes = node->bytes;
    return D3D_OK;
}

HRESULT ID3DXEffect::GetTechniqueDesc(FxHandle technique, D3DXTECHNIQUE_DESC* desc)
{
    const t_fx_technique* record = Technique(technique);
    if (!record || !desc)
        return D3DERR_INVALIDCALL;
    desc->Name = record->name.empty() ? nullptr : record->name.c_str();
    desc->Passes = UINT(record->passes.size());
    desc->Annotations = UINT(record->annotations.size());
    return D3D_OK;
}

HRESULT ID3DXEffect::GetPassDesc(FxHandle pass, D3DXPASS_DESC* desc)
{
    const t_fx_pass* record = m_body->Pass(pass);
    if (!record || !desc)
        return D3DERR_INVALIDCALL;
    // Gives null for a stage without compiled code, otherwise a pointer into the SPIR-V the effect
    // keeps; no copy is made.
    auto words = [](const t_fx_stage_use& use) {
        return use.code ? reinterpret_cast<const DWORD*>(use.code->spirv.data()) : nullptr;
    };
    desc->Name = record->name.empty() ? nullptr : record->name.c_str();
    desc->Annotations = UINT(record->annotations.size());
    desc->pVertexShaderFunction = words(record->vertex);
    desc->pPixelShaderFunction = words(record->pixel);
    return D3D_OK;
}

FxHandle ID3DXEffect::GetParameter(FxHandle parent, UINT index)
{
    if (!parent)
        return HandleAt(m_body->params, index);
    const t_fx_node* node = Node(parent);
    // No test of class or array here: children are members for a struct and elements for an array,
    // so one index call serves both.
    return node ? HandleAt(node->children, index) : nullptr;
}

FxHandle ID3DXEffect::GetParameterByName(FxHandle parent, const char* name)
{
    return name ? FindChild(parent, [&](const t_fx_node& n) { return n.name == name; }) : nullptr;
}

FxHandle ID3DXEffect::GetParameterBySemantic(FxHandle parent, const char* semantic)
{
    if (!semantic)
        return nullptr;
    return FindChild(parent, [&](const t_fx_node& n) { return strcasecmp(n.semantic.c_str(), semantic) == 0; });
}

FxHandle ID3DXEffect::GetParameterElement(FxHandle parameter, UINT index)
{
    const t_fx_node* node = Node(parameter);
    // Unlike GetParameter, this refuses a struct that is not an array, so its members are not
    // mistaken for elements.
    return node && node->elements > 0 ? HandleAt(node->children, index) : nullptr;
}

FxHandle ID3DXEffect::GetTechnique(UINT index)
{
    return HandleAt(m_body->techniques, index);
}

FxHandle ID3DXEffect::GetTechniqueByName(const char* name)
{
    return name ? FindHandle(m_body->techniques, [&](const t_fx_technique& t) { return t.name == name; }) : nullptr;
}

FxHandle ID3DXEffect::GetPass(FxHandle technique, UINT index)
{
    const t_fx_technique* record = Technique(technique);
    return record ? HandleAt(record->passes, index) : nullptr;
}

FxHandle ID3DXEffect::GetPassByName(FxHandle technique, const char* name)
{
    const t_fx_technique* record = Technique(technique);
    return record && name ? FindHandle(record->passes, [&](const t_fx_pass& p) { return p.name == name; }) : nullptr;
}

FxHandle ID3DXEffect::GetAnnotation(FxHandle object, UINT index)
{
    // The body resolves the handle whatever kind of object it names, and null means it names none.
    const std::vector<t_fx_node*>* annotations = m_body->Annotations(object);
    return annotations ? HandleAt(*annotations, index) : nullptr;
}

FxHandle ID3DXEffect::GetAnnotationByName(FxHandle object, const char* name)
{
    const std::vector<t_fx_node*>* annotations = m_body->Annotations(object);
    return annotations && name ? FindHandle(*annotations, [&](const t_fx_node& n) { return n.name == name; }) : nullptr;
}

HRESULT ID3DXEffect::SetTechnique(FxHandle technique)
{
    t_fx_technique* record = Technique(technique);
    // Refused between Begin and End, because BeginPass reads passes from m_technique and the
    // runner has begun with that same technique.
    if (!record || m_begun)
        return D3DERR_INVALIDCALL;
    m_technique = record;
    return D3D_OK;
}

FxHandle ID3DXEffect::GetCurrentTechnique()
{
    return m_technique ? CFxEffectBody::HandleOf(m_technique) : nullptr;
}

HRESULT ID3DXEffect::ValidateTechnique(FxHandle technique)
{
    // Only the handle is checked; the device is not asked whether it can run the technique.
    return Technique(technique) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT ID3DXEffect::FindNextValidTechnique(FxHandle technique, FxHandle* next)
{
    if (!next || (technique && !Technique(technique)))
        return D3DERR_INVALIDCALL;
    const auto& list = m_body->techniques;
    // With a null technique the search result is not used and index 0 is taken. Otherwise the next
    // index is: in a list of 3, the technique at 1 gives the one at 2, and the last gives index 3,
    // which HandleAt turns into null.
    const auto at =
        std::find_if(list.begin(), list.end(), [&](const auto& t) { return t.get() == Technique(technique); });
    *next = HandleAt(list, technique ? UINT(at - list.begin()) + 1 : 0);
    return D3D_OK;
}

BOOL ID3DXEffect::IsParameterUsed(FxHandle parameter, FxHandle technique)
{
    const t_fx_node* node = Node(parameter);
    const t_fx_technique* record = Technique(technique);
    // Nodes with a negative param have no parameter index to compare, so they are reported as
    // unused.
    if (!node || node->param < 0 || !record)
        return 0;
    const int param = node->param;
    // Whether one shader stage depends on the parameter, directly as a constant or sampler, or
    // through a sampler's states. If sampler 5 has a state assigned from parameter 2, asking about
    // 2 fails the direct comparisons but is answered true by the state loop.
    auto reads = [&](const t_fx_stage_use& use) {
        for (const t_fx_stage_use::t_constant& constant : use.constants)
            if (constant.param == param)
                return true;
        for (const t_fx_stage_use::t_sampler& sampler : use.samplers) {
            const t_fx_node* sampler_node = m_body->params[size_t(sampler.param)];
            if (sampler.param == param)
                return true;
            for (const t_fx_state& state : sampler_node->sampler_states)
                if (state.param == param)
                    return true;
        }
        return false;
    };
    for (const auto& pass : record->passes) {
        if (reads(pass->vertex) || reads(pass->pixel))
            return 1;
        // Pass states can take their value from a parameter too, even when neither shader reads
        // it.
        for (const t_fx_state& state : pass->states)
            if (state.param == param)
                return 1;
    }
    return 0;
}

HRESULT ID3DXEffect::Begin(UINT* passes, DWORD flags)
{
    if (!m_technique || m_begun)
        return D3DERR_INVALIDCALL;
    m_begun = true;
    m_runner->Begin(*m_technique, flags);
    if (passes)
        *passes = UINT(m_technique->passes.size());
    return D3D_OK;
}

HRESULT ID3DXEffect::BeginPass(UINT pass)
{
    // m_pass >= 0 means a pass is still open, and passes do not nest. The m_begun test comes first
    // and also guarantees that m_technique is not null, since Begin requires one.
    if (!m_begun || m_pass >= 0 || pass >= m_technique->passes.size())
        return D3DERR_INVALIDCALL;
    const HRESULT result = m_runner->BeginPass(*m_technique->passes[pass]);
    // The pass counts as open only on success. After a failure the caller must not call EndPass,
    // which would be refused, but may try a pass again or call End.
    if (SUCCEEDED(result))
        m_pass = int(pass);
    return result;
}

HRESULT ID3DXEffect::CommitChanges()
{
    if (m_pass < 0)
        return D3DERR_INVALIDCALL;
    m_runner->Commit();
    return D3D_OK;
}

HRESULT ID3DXEffect::EndPass()
{
    if (m_pass < 0)
        return D3DERR_INVALIDCALL;
    // Only the marker changes; nothing is undone on the device here. Restoring is left to the
    // runner's End.
    m_pass = -1;
    return D3D_OK;
}

HRESULT ID3DXEffect::End()
{
    // An open pass has to be closed with EndPass first, otherwise End refuses and the effect stays
    // begun.
    if (!m_begun || m_pass >= 0)
        return D3DERR_INVALIDCALL;
    m_runner->End();
    m_begun = false;
    return D3D_OK;
}

HRESULT ID3DXEffect::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and must release it.
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

HRESULT ID3DXEffect::GetPool(ID3DXEffectPool** pool)
{
    if (!pool)
        return D3DERR_INVALIDCALL;
    // An effect without a pool still succeeds and hands out null, so callers must test the pointer
    // and not just the result.
    if (m_pool)
        m_pool->AddRef();
    *pool = m_pool;
    return D3D_OK;
}

HRESULT ID3DXEffect::OnLostDevice()
{
    m_runner->ReleaseDeviceShaders();
    return D3D_OK;
}

HRESULT ID3DXEffect::OnResetDevice()
{
    return D3D_OK;
}
