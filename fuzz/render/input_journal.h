// The recording device's journal kept to one input: the lines an input's
// calls add are dropped when the input ends, whichever way it returns. A
// journal that grew with every input would also leave each input with more
// allocated than it found, which makes libFuzzer run the input again and
// then a whole leak check after it.
#pragma once

#include "support/render/recording_rend_device.h"

class CInputJournal {
public:
    explicit CInputJournal(CRecordingRendDevice& device) : m_device(device) {}
    ~CInputJournal() { m_device.ClearJournal(); }
    CInputJournal(const CInputJournal&) = delete;
    CInputJournal& operator=(const CInputJournal&) = delete;

private:
    CRecordingRendDevice& m_device;
};
