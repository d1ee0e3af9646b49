/*
 * Builds one animation environment, with engine, core and graph server wired to each other, and
 * keeps the skeleton text beside it. DemoAnimSetup makes it, and LoadDemoSkeleton then parses that
 * text anew for a given sequencer.
 */
#include "support/anim/demo_anim_setup.h"

#include "anim/anim_sequencer.h"
#include "anim/manim_kinds.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/kernel/kernel.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

std::string ReadDemoText(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

t_demo_anim_setup& DemoAnimSetup(const char* staged_folder)
{
    // The initialiser runs once, so a later call with another staged_folder still gets the first
    // setup. The object is held by a plain pointer and has no destruction at exit.
    static t_demo_anim_setup* setup = [staged_folder] {
        KernelStartup();
        auto* s = new t_demo_anim_setup;
        if (!s->files.Init((std::string(staged_folder) + "/").c_str()))
            std::abort();
        s->engine = std::make_unique<CAnimEngine>(&s->files);
        s->core = std::make_unique<CTestAnimCore>();
        // The core keeps raw pointers; the setup owns the engine and the server.
        s->core->m_anim = s->engine.get();
        s->server = std::make_unique<CTextMAnimServer>(s->core.get());
        s->core->m_server = s->server.get();
        if (!RegisterMAnimGraphKinds(s->core.get()))
            std::abort();
        s->skeleton = ReadDemoText(std::string(staged_folder) + "/DATA/MODELS/DEMO/soldier.skeleton");
        return s;
    }();
    return *setup;
}

void LoadDemoSkeleton(CAnimSequencer& sequencer, const t_demo_anim_setup& setup)
{
    CSourceMem source;
    source.SetData(setup.skeleton.data(), setup.skeleton.size());
    CIStream stream;
    stream.OpenSource("soldier.skeleton", &source, nullptr, 0);
    if (!sequencer.Load(&stream))
        std::abort();
}
