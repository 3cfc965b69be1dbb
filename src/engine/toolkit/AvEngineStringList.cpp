/*
 * Keeps owned texts in a singly linked list whose head pointer belongs to the caller. Push adds in
 * front, while pop and detach hand a node back unlinked, and the receiver must then free it with
 * AvEngineStringNodeFree.
 */
#include "engine/toolkit/AvEngineStringList.h"

#include "scanapi/scanapi.h"

#include <cstring>
#include <new>

AvEngineStringNode* AvEngineStringNodeNew(const char* text)
{
    if (!text)
        return nullptr;
    // Looking one character past the limit tells a text of exactly 8192, which is accepted, from a
    // longer one without measuring all of it.
    const size_t length = strnlen(text, kAvEngineStringMaxLength + 1);
    if (length > kAvEngineStringMaxLength)
        return nullptr;
    try {
        return new AvEngineStringNode { std::string(text, length), nullptr };
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int AvEngineStringListPush(AvEngineStringNode** list, const char* text)
{
    if (!list || !text)
        return SCANAPI_E_INVALID_PARAMETER;
    AvEngineStringNode* node = AvEngineStringNodeNew(text);
    // A null node can mean a text that is too long or a lack of memory, so the length is measured
    // again to pick the code.
    if (!node)
        return strnlen(text, kAvEngineStringMaxLength + 1) > kAvEngineStringMaxLength ? SCANAPI_E_INVALID_PARAMETER
                                                                                      : SCANAPI_E_NO_MEMORY;
    node->next = *list;
    *list = node;
    return SCANAPI_OK;
}

AvEngineStringNode* AvEngineStringListPop(AvEngineStringNode** list)
{
    if (!list || !*list)
        return nullptr;
    AvEngineStringNode* first = *list;
    *list = first->next;
    // Cut off from the rest, so the caller cannot reach nodes the list still owns.
    first->next = nullptr;
    return first;
}

AvEngineStringNode* AvEngineStringListDetachLast(AvEngineStringNode** list)
{
    if (!list || !*list)
        return nullptr;
    // link addresses the pointer that leads to the current node. With a single node it is still
    // the caller's head, so clearing it empties the list without a special case.
    AvEngineStringNode** link = list;
    while ((*link)->next)
        link = &(*link)->next;
    AvEngineStringNode* last = *link;
    *link = nullptr;
    return last;
}

void AvEngineStringNodeFree(AvEngineStringNode* node)
{
    delete node;
}

void AvEngineStringListFree(AvEngineStringNode** list)
{
    if (!list)
        return;
    // Popping node by node avoids recursion on long lists and leaves the caller's head null.
    while (AvEngineStringNode* node = AvEngineStringListPop(list))
        AvEngineStringNodeFree(node);
}
