// A character source over a disk file opened by engine path; text opens read
// CR LF as LF.
#pragma once
#include "foundation/filesystem/host_file.h"
#include "foundation/io/source_buffered.h"

class CSourceDisk : public CSourceBuffered {
public:
    ~CSourceDisk() override { Close(); }
    // Opens with mode "rb" when binary, else "rt".
    int Open(const char* path, int binary) override;
    void Close() override;
    int Rewind() override;
    // The next read refills the block from the new position.
    int Seek(long offset) override;

protected:
    size_t Fill(uint8_t* buffer, size_t capacity) override;

private:
    CHostFile m_file;
};
