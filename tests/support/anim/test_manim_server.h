// A core for the meta-animation sequencer's tests and fuzz target: its
// animation engine and meta-animation server are the ones given, and the
// server serves graphs from texts registered by name (letter case ignored),
// each read once and shared by reference count.
#pragma once

#include "core/server/engine_core.h"

#include <map>
#include <string>

class CTestAnimCore : public CEngineCore {
public:
    CAnimEngineIface* GetAnimEngine() override { return m_anim; }
    CMAnimServerIface* GetMAnimServer() override { return m_server; }

    CAnimEngineIface* m_anim = nullptr;
    CMAnimServerIface* m_server = nullptr;
};

class CTextMAnimServer : public CMAnimServerIface {
public:
    explicit CTextMAnimServer(CEngineCore* core) : m_core(core) {}
    ~CTextMAnimServer() override;

    // Serves the text under the name (replacing an earlier text).
    void SetText(const std::string& name, const std::string& text);
    // The graph read from the name's text, shared → it; null without a text or when it does not read.
    CMAnimCtx* Load(const char* name, int in_folder, int translate) override;
    int Release(CMAnimCtx* ctx) override;
    // The references held on the name's graph; 0 when it is not loaded.
    int32_t Refs(const std::string& name) const;
    void Dump() override {}

    int32_t m_loads = 0;  // graphs read

private:
    struct t_graph {
        CMAnimCtx* ctx = nullptr;
        int32_t refs = 0;
    };
    static std::string Key(const std::string& name);

    CEngineCore* m_core;
    std::map<std::string, std::string> m_texts;
    std::map<std::string, t_graph> m_graphs;
};
