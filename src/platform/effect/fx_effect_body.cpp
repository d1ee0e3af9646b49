/*
 * Builds an effect's records from its parsed source and resolves what its compiled shaders read.
 * Parameters come first, each a tree of nodes over one storage; techniques and passes follow, and
 * a pass's shaders are compiled when first needed and bound by parameter index. Nodes, techniques
 * and passes are entered in m_handles by address, so a handle is looked up before it is used as a
 * pointer. m_nodes and m_storage own what the raw pointers in the records refer to.
 */
#include "platform/effect/fx_effect_body.h"

// m_shared gains a name only after the pool has accepted it, so m_pool is non-null whenever the
// loop runs, and a body whose Build failed halfway gives back just what it took.
CFxEffectBody::~CFxEffectBody()
{
    for (const std::string& name : m_shared)
        m_pool->Unshare(name);
}

const std::vector<t_fx_node*>* CFxEffectBody::Annotations(FxHandle handle) const
{
    if (const t_fx_node* node = Node(handle))
        return &node->annotations;
    if (const t_fx_technique* technique = Technique(handle))
        return &technique->annotations;
    if (const t_fx_pass* pass = Pass(handle))
        return &pass->annotations;
    return nullptr;
}

// Builds the node tree depth first. Children share the parent's storage and top-level parameter
// index and differ by offset; an array's elements are made with `elements` 0, so an array of
// structs recurses once for the elements and again for their members.
t_fx_node* CFxEffectBody::MakeNode(const std::string& name, const t_fx_type& type, UINT elements, t_fx_storage* storage,
                                   size_t offset, int param)
{
    auto node = std::make_unique<t_fx_node>();
    node->name = name;
    node->type = type;
    node->elements = elements;
    node->bytes = FxTypeBytes(type, elements);
    node->storage = storage;
    node->offset = offset;
    node->param = param;
    if (elements > 0) {
        // Objects take one slot an element, numbers their bytes.
        const size_t step = FxIsNumeric(type) ? FxTypeBytes(type, 0) : 1;
        // With 16-byte elements starting at offset 32, elements 0, 1 and 2 sit at 32, 48 and 64;
        // three objects from slot 0 take slots 0, 1 and 2.
        for (UINT e = 0; e < elements; ++e)
            node->children.push_back(MakeNode(name, type, 0, storage, offset + e * step, param));
    } else if (type.cls == D3DXPC_STRUCT) {
        size_t at = offset;
        for (const t_fx_member& member : type.members) {
            t_fx_node* child = MakeNode(member.name, member.type, member.elements, storage, at, param);
            child->semantic = member.semantic;
            node->children.push_back(child);
            at += FxTypeBytes(member.type, member.elements);
        }
    }
    // The handle is entered while `node` still owns the record. Moving the unique_ptr leaves the
    // record's address alone, so handles and child pointers survive the growth of m_nodes.
    m_handles[HandleOf(node.get())] = EKind::NODE;
    m_nodes.push_back(std::move(node));
    return m_nodes.back().get();
}

std::vector<t_fx_node*> CFxEffectBody::MakeAnnotations(const std::vector<t_fx_annotation>& annotations)
{
    std::vector<t_fx_node*> nodes;
    for (const t_fx_annotation& annotation : annotations) {
        // The node keeps a raw pointer, so m_storage has to hold the storage; -1 is passed below
        // because an annotation has no index in source.params.
        m_storage.push_back(MakeFxStorage(annotation.type, annotation.elements, annotation.value));
        t_fx_node* node =
            MakeNode(annotation.name, annotation.type, annotation.elements, m_storage.back().get(), 0, -1);
        node->flags = D3DX_PARAMETER_ANNOTATION;
        nodes.push_back(node);
    }
    return nodes;
}

bool CFxEffectBody::BindStage(const CFxSource& source, std::shared_ptr<const t_fx_compiled_stage> code,
                              t_fx_stage_use* use)
{
    auto param_of = [&](const std::string& name) {
        // Build makes one top-level node per declaration in this same order, so the index found
        // here also fits the body's `params`.
        for (size_t i = 0; i < source.params.size(); ++i)
            if (source.params[i].hlsl_name == name)
                return int(i);
        return -1;
    };
    for (const t_fx_constant_slot& slot : code->constants) {
        const int param = param_of(slot.name);
        if (param < 0)
            return false;
        use->constants.push_back({param, slot.reg, slot.count});
    }
    for (const t_fx_sampler_slot& slot : code->samplers) {
        const int param = param_of(slot.name);
        if (param < 0)
            return false;
        use->samplers.push_back({param, slot.reg});
    }
    use->code = std::move(code);
    return true;
}

bool CFxEffectBody::Build(const CFxSource& source, ID3DXEffectPool* pool, std::string* errors)
{
    m_pool = pool;
    for (size_t i = 0; i < source.params.size(); ++i) {
        const t_fx_param_decl& decl = source.params[i];
        std::shared_ptr<t_fx_storage> storage = MakeFxStorage(decl.type, decl.elements, decl.initial);
        // Without a pool a shared parameter keeps the storage just made for it, yet still carries
        // the shared flag.
        if (decl.shared && pool) {
            storage = pool->Share(decl.name, FxTypeSignature(decl.type, decl.elements), std::move(storage));
            if (!storage) {
                *errors = FormatFxError(source.files, {decl.where, "shared parameter '" + decl.name +
                                                                       "' has another type in the effect pool"}) +
                          "\n";
                return false;
            }
            m_shared.push_back(decl.name);
        }
        m_storage.push_back(storage);
        t_fx_node* node = MakeNode(decl.name, decl.type, decl.elements, storage.get(), 0, int(i));
        node->semantic = decl.semantic;
        node->flags = decl.shared ? D3DX_PARAMETER_SHARED : 0;
        node->annotations = MakeAnnotations(decl.annotations);
        node->sampler_states = decl.sampler_states;
        params.push_back(node);
    }
    // One slot per shader of the source: passes that name the same index share a single
    // compilation, and a shader no pass names is not compiled here.
    std::vector<std::shared_ptr<const t_fx_compiled_stage>> compiled(source.shaders.size());
    t_fx_stage_keys keys[2];  // vertex, pixel
    for (const t_fx_technique_decl& technique_decl : source.techniques) {
        auto technique = std::make_unique<t_fx_technique>();
        technique->name = technique_decl.name;
        technique->annotations = MakeAnnotations(technique_decl.annotations);
        for (const t_fx_pass_decl& pass_decl : technique_decl.passes) {
            auto pass = std::make_unique<t_fx_pass>();
            pass->name = pass_decl.name;
            pass->annotations = MakeAnnotations(pass_decl.annotations);
            pass->states = pass_decl.states;
            const std::pair<int, t_fx_stage_use*> stages[] = {{pass_decl.vertex_shader, &pass->vertex},
                                                              {pass_decl.pixel_shader, &pass->pixel}};
            for (const auto& [index, use] : stages) {
                if (index < 0)
                    continue;
                if (!compiled[size_t(index)] &&
                    !(compiled[size_t(index)] = CompileFxShader(
                          source, size_t(index), errors,
                          &keys[source.shaders[size_t(index)].stage == EFxStage::VERTEX ? 0 : 1])))
                    return false;
                if (!BindStage(source, compiled[size_t(index)], use)) {
                    *errors = "error: a compiled shader reads a parameter the effect does not declare\n";
                    return false;
                }
            }
            m_handles[HandleOf(pass.get())] = EKind::PASS;
            technique->passes.push_back(std::move(pass));
        }
        m_handles[HandleOf(technique.get())] = EKind::TECHNIQUE;
        techniques.push_back(std::move(technique));
    }
    return true;
}
