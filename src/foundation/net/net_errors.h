// Socket error codes and their texts. The driver reports failures with the
// classic socket error numbers (10054 for a reset connection, ...), so the
// host's errno values are translated to those codes before they are shown.
#pragma once

// The error number for a host errno value (ECONNRESET -> 10054, ...);
// values without a counterpart give 10000, which has no text.
int NetErrorCodeFromErrno(int error);

// The text for an error number; "Unknown" for numbers without a text.
const char* NetErrorText(int code);

// The text of the calling thread's current errno value.
const char* NetCurrentErrorText();
