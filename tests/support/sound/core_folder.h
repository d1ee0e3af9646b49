// A core started in a temporary working folder, as corvane starts it: the
// null sound system and the stand-ins of the later subsystems, over the data
// files a program writes there. The sound tests and benchmarks run the OpenAL
// back-end on it. The folder, the working folder and $XDG_DATA_HOME are
// restored and removed afterwards.
#pragma once

#include "core/server/engine_core.h"
#include "foundation/fs_fixture.h"

#include <memory>
#include <optional>
#include <string>

class CCoreFolder {
public:
    // Starts the kernel, makes the folder the working folder with core.ini and core.exec.
    CCoreFolder();
    // Deletes the core, closes the log and stops the kernel.
    ~CCoreFolder();
    CCoreFolder(const CCoreFolder&) = delete;
    CCoreFolder& operator=(const CCoreFolder&) = delete;

    // Writes the bytes under the folder (folders made as needed).
    void Write(const std::string& relative, const std::string& bytes) { fixture::WriteFile(m_dir / relative, bytes); }
    // The OpenAL back-end's configuration script with these declarations ("int cache_size = 0;").
    void WriteOpenALConfig(const std::string& declarations);
    // Constructs the core and runs Init → Init's result.
    int Start();

    CEngineCore* GetCore() const { return m_engine.get(); }
    const fixture::TempDir& GetDir() const { return m_dir; }

private:
    fixture::TempDir m_dir;
    std::unique_ptr<CEngineCore> m_engine;
    std::string m_old_cwd;
    std::optional<std::string> m_old_xdg;
};
