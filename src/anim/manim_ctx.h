// CMAnimCtx: one loaded meta-animation graph. It reads a .manim token stream
// (text or binarized: no header, no version; a sequence of entries, each a
// graph kind's factory name followed by the block that the made node or
// input reads), keeps the nodes and the inputs in two lists sorted by name
// without regard to letter case (the C locale's lower-case folding, so "_"
// sorts before letters), answers name lookups and links the graph once.
// Blocks resolve names while they are read: a name must be defined by an
// earlier entry.
//
// CMAnimServer: the meta-animation server ("manim_server", made by the core
// at start-up, CMAnimServerIface). It reads every graph file once into a
// CMAnimCtx and shares it by reference count under the name it was asked for
// (letter case ignored), and holds the two foot-bone settings of
// "CONFIG\MANIM\manim_server.script" (under DATA\SCRIPTS).
//
// Lifecycle: Load reads a graph on its first request (null when the file is
// missing, without a message, or does not read, after the graph's own
// messages); the meta-animation sequencers link it with their skeleton
// (CMAnimCtx::Link, which runs once) and release it when they unload it; the
// last Release deletes it. Main thread only.
#pragma once

#include "core/core_imports.h"
#include "core/lists/name_map.h"
#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"
#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CEngineCore;
class CIStream;
class CMAnimInput;
class CMAnimLinkTarget;
class CMAnimNode;

class CMAnimCtx : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // An empty, unlinked graph whose entries the core makes.
    explicit CMAnimCtx(CEngineCore* core);
    // Deletes every node and input.
    ~CMAnimCtx() override;
    CMAnimCtx(const CMAnimCtx&) = delete;
    CMAnimCtx& operator=(const CMAnimCtx&) = delete;

    // Reads the whole stream (its lexer pushed by the caller) → 1, unlinked. 0 and the graph
    // empty when an entry's factory name is not a graph kind or cannot be made ("%s: Init():
    // cannot create factory object \"%s\""; nothing is made for a name that is no graph kind),
    // when a block fails (its own message) or when an entry starts with another token (silently).
    int Init(CIStream* stream);
    // Links every node once, in name order, and sets its m_index and the largest channel count →
    // the AND of the nodes' results (a failing node does not stop the others); 1 at once when the
    // graph is linked already.
    int Link(CMAnimLinkTarget* target);
    // The node or input of that name (letter case ignored), or null; either of two equal names.
    CMAnimNode* FindNode(const char* name);
    CMAnimInput* FindInput(const char* name);
    // The node's position in the node list (its m_index once linked), or -1.
    int FindNodeIndex(const char* name);
    // The lists by position (null out of range).
    int GetNodeCount() const { return int(m_nodes.size()); }
    CMAnimNode* GetNode(int index) const;
    int GetInputCount() const { return int(m_inputs.size()); }
    CMAnimInput* GetInput(int index) const;
    // The name the server asked for the graph under ("" when unnamed).
    void SetName(const char* name) { m_name = name; }
    const char* GetName() const { return m_name.GetTextOrEmpty(); }
    // The largest channel count of the nodes, set by Link (0 before).
    int32_t GetMaxChannelCount() const { return m_max_channels; }
    int IsLinked() const { return m_linked; }
    // The core the graph's entries were made by.
    CEngineCore* GetCore() const { return m_core; }
    // Deletes every node and input and empties both lists.
    void Clear();

private:
    template <typename T>
    struct t_entry {
        std::string name;
        std::unique_ptr<T> object;
    };
    template <typename T>
    using t_list = std::vector<t_entry<T>>;

    // Reads the block of the object the factory name made and lists it → 1; 0 when it is neither
    // a node nor an input or its block fails.
    int ReadEntry(const char* kind, CFactoryObject* object, CIStream* stream);

    CEngineCore* m_core;
    CSharedStr m_name;
    int32_t m_max_channels = 0;
    int32_t m_linked = 0;
    t_list<CMAnimNode> m_nodes;
    t_list<CMAnimInput> m_inputs;
};

class CMAnimServer : public CScriptObject, public CMAnimServerIface {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kConfigScript = "CONFIG\\MANIM\\manim_server.script";
    static constexpr const char* kFolder = "DATA\\MANIMATIONS";

    // Binds "bone_lfoot_id" ("Bip01 L Foot") and "bone_rfoot_id" ("Bip01 R Foot"), then loads the
    // configuration script, whose globals may override them.
    explicit CMAnimServer(CEngineCore* core);
    // Forgets the graphs (those still referenced are not deleted: their users hold them).
    ~CMAnimServer() override;
    CMAnimServer(const CMAnimServer&) = delete;
    CMAnimServer& operator=(const CMAnimServer&) = delete;

    const char* GetClassTag() const override { return "manim_server"; }
    void* QueryInterface(uint32_t crc, uint32_t code) override;

    // The graph of that name with one reference more, read on its first request from
    // "DATA\MANIMATIONS\<name>" (in_folder set) or from the name as a path, through the resource
    // translator (translate set) or straight through the file systems; logs "Loading
    // meta-animation \"%s\"" (the path) before it reads. Null when the file is missing (no
    // message) or does not read (nothing is kept: a later request reads again).
    CMAnimCtx* Load(const char* name, int in_folder, int translate) override;
    // Drops one reference of a graph this server holds (the last deletes it) → 1; 0 for any other.
    int Release(CMAnimCtx* ctx) override;
    // Logs the loaded graphs in name order with their reference counts and their number.
    void Dump() override;

    // The foot-bone settings (the script's values, else the defaults).
    const char* GetLeftFootBone() { return m_bone_lfoot_id.AsString(); }
    const char* GetRightFootBone() { return m_bone_rfoot_id.AsString(); }
    int32_t GetLoadedCount() const { return int32_t(m_graphs.size()); }

private:
    struct t_graph {
        CMAnimCtx* ctx;
        int32_t ref_count;
    };

    CEngineCore* m_core;
    CNoCaseOrderedMap<t_graph> m_graphs;
    CScriptGlobalVar m_bone_lfoot_id;
    CScriptGlobalVar m_bone_rfoot_id;
};
