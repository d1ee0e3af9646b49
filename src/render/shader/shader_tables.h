// Where the codes of shader scripts meet the device's values: one table per
// kind of code (blend factors, addressing, texture operations, the colour and
// alpha operations of "TOP_USER"), and the names texture operations are
// reported by.
#pragma once

// The device blend factor (EBlendFactor) of a blend code 0-12, or -1.
int ShaderBlendToDevice(int code);
// The device addressing mode of an addressing code 0-3 (wrap, clamp, mirror, border), or -1.
int ShaderAddressToDevice(int code);
// The device stage operation (EStageOp) of a texture-operation code 0-18, or -1 ("TOP_USER" has
// its own two operations).
int ShaderTextureOpToDevice(int code);
// The device stage operation of a "TOP_USER" colour-operation code 0-8, or -1.
int ShaderUserColorOpToDevice(int code);
// The device stage operation of a "TOP_USER" alpha-operation code 0-4, or -1.
int ShaderUserAlphaOpToDevice(int code);
// The device texture argument (ETextureArg) of a stage-argument code 0-3, or -1.
int ShaderStageArgToDevice(int code);
// "TEXTUREOP_DISABLE" ... "TEXTUREOP_USER" for codes 0-19, or null.
const char* ShaderTextureOpName(int code);
