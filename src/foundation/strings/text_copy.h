// Heap copies of 8-bit texts, for holders that own a text they free later
// (n-tuple path elements, SP members written by name). Copies are made with
// CopyText and freed with FreeText, never with anything else.
#pragma once

// A new copy of the text; null for null.
char* CopyText(const char* text);

// Frees a copy made by CopyText (null is allowed).
void FreeText(const char* text);
