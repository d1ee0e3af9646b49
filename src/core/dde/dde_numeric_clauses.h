// The clauses of a numeric member after its name, up to its ";": any number
// of "<" a "," b ">" (range) and "=" v (default, clamped into the range read
// so far), each value truncated to the member's width. Only FLOAT members
// take reals. Each returns 1 at the ";", 0 on anything unexpected.
#pragma once
#include <cstdint>

class CDDE_TokenReader;

int ReadInt8Range(CDDE_TokenReader& in, int8_t* min, int8_t* max, int8_t* def, int accept_reals);
int ReadInt16Range(CDDE_TokenReader& in, int16_t* min, int16_t* max, int16_t* def, int accept_reals);
int ReadInt32Range(CDDE_TokenReader& in, int32_t* min, int32_t* max, int32_t* def, int accept_reals);
int ReadUInt8Range(CDDE_TokenReader& in, uint8_t* min, uint8_t* max, uint8_t* def, int accept_reals);
int ReadUInt16Range(CDDE_TokenReader& in, uint16_t* min, uint16_t* max, uint16_t* def, int accept_reals);
int ReadUInt32Range(CDDE_TokenReader& in, uint32_t* min, uint32_t* max, uint32_t* def, int accept_reals);
int ReadFloatRange(CDDE_TokenReader& in, float* min, float* max, float* def, int accept_reals);
