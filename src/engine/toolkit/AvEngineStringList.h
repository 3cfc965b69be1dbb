#pragma once

#include <cstddef>
#include <string>

// A singly linked list of owned texts (paths, names), newest first.
struct AvEngineStringNode
{
    std::string text;
    AvEngineStringNode* next = nullptr;
};

// The longest text a node takes.
inline constexpr size_t kAvEngineStringMaxLength = 8192;

// A new node holding a copy of text; null for a null text, one longer than kAvEngineStringMaxLength or no memory.
AvEngineStringNode* AvEngineStringNodeNew(const char* text);
// Puts a copy of text in front. 0, or 1 for a bad argument, 7 without memory.
int AvEngineStringListPush(AvEngineStringNode** list, const char* text);
// Takes the first node off the list; the caller frees it. Null for an empty list.
AvEngineStringNode* AvEngineStringListPop(AvEngineStringNode** list);
// Takes the last node off the list; the caller frees it. Null for an empty list.
AvEngineStringNode* AvEngineStringListDetachLast(AvEngineStringNode** list);
void AvEngineStringNodeFree(AvEngineStringNode* node);
// Frees every node and empties the list.
void AvEngineStringListFree(AvEngineStringNode** list);
