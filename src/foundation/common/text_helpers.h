// Small text helpers of the common layer: letter case with the system's
// mapping, name checks, splitting and joining, '$' suffixes and trailing
// numbers. Pure functions over 8-bit texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// True when exactly one bit is set (0 gives false).
bool IsPowerOfTwo(uint32_t value);
// False for null; true when every character is a letter, a digit, '_', '/', '\', blank or '.'.
bool IsValidPathText(const char* text);
// False when the text holds a '/' or two '\' in a row.
bool IsCleanPath(const char* text);
// The system's upper-case mapping of one character, and the letter and digit tests.
int ToUpperChar(int ch);
bool IsCharAlpha(int ch);
bool IsDigitChar(int ch);
// Upper-cases the text in place; StrUpperCopy writes the upper-cased source into the destination.
void StrUpper(char* text);
void StrUpperCopy(const char* source, char* destination);
// The text after the first '$', or null.
const char* FindDollarSuffix(const char* name);
// Copies the source up to its first '$' and terminates it; false when that part has size or more characters.
bool CopyUntilDollar(const char* source, char* destination, size_t size);
// Splits at every separator into `count_max` buffers of `buffer_size` bytes laid out one after the
// other; false when an item does not fit its buffer or there are more items than buffers.
bool SplitString(const char* text, char* buffers, char separator, size_t buffer_size, int count_max, int* count);
// Appends every item between separators; false when an item is longer than 2048 characters.
bool SplitToStringList(const char* text, std::vector<std::string>& list, char separator);
// The items first..last joined by the separator; false (out empty) when the range is not inside the list.
bool JoinStrings(const std::vector<std::string>& list, int first, int last, char separator, std::string& out);
// A new copy (delete[]) without a leading double quote and then without a trailing one.
char* UnquoteString(const char* text);
// True when the text begins with the prefix (letter case counts / ignored; up to 771 characters).
bool StrStartsWith(const char* text, const char* prefix);
bool StrStartsWithNoCase(const char* text, const char* prefix);
// Copies at most size - 1 characters and terminates; *count = characters copied + 1. False when the
// source does not fit (the destination must then not be used).
bool StrCopyCount(char* destination, const char* source, size_t size, size_t* count);
// Door12 → Door and 12; false when the text does not end in a digit, is digits only, or its
// trailing digits are no whole number in the automatic base (Door09 is a broken octal number).
bool SplitTrailingNumber(const char* text, std::string& name, int32_t& number);
