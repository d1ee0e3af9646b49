// What the animation benchmarks play on: the kernel started, the staged demo
// folder mounted, an animation engine over it, a test core with the graph
// kinds and a server of graph texts, and the text of the soldier's sequencer
// block. Made once per program and kept to its end.
#pragma once

#include "anim/anim_engine.h"
#include "foundation/filesystem/multi_file_system.h"
#include "support/anim/test_manim_server.h"

#include <memory>
#include <string>

class CAnimSequencer;

struct t_demo_anim_setup {
    CMultiFileSystem files{nullptr};
    std::unique_ptr<CAnimEngine> engine;
    std::unique_ptr<CTestAnimCore> core;
    std::unique_ptr<CTextMAnimServer> server;
    std::string skeleton;
};

// The setup over the staged demo folder, made by the first call; the program aborts when the folder
// or the graph kinds cannot be had.
t_demo_anim_setup& DemoAnimSetup(const char* staged_folder);
// The whole file as text, empty when it does not open.
std::string ReadDemoText(const std::string& path);
// Reads the soldier's sequencer block into the sequencer; the program aborts when it does not load.
void LoadDemoSkeleton(CAnimSequencer& sequencer, const t_demo_anim_setup& setup);
