// What the foundation needs of the engine core. The core implements these
// interfaces and hands them over at start-up; tests fill them in themselves.
#pragma once

// Folder settings of the core that the file systems read.
class ICoreDataPaths {
public:
    virtual ~ICoreDataPaths() = default;
    // The configuration variable "Data\alternate datapath": a folder searched
    // when a file is missing under the root folder; empty or null for none.
    virtual const char* GetAlternateDataPath() = 0;
};
