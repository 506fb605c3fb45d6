#pragma once
#include <cstdint>

class GCustomMediaSize;
class MPersistentObject;

// The custom size with that id among the children of the custom size list
// (key 276); null without the list or the size. The list keeps it.
GCustomMediaSize* findCustomSize(const MPersistentObject* list, int16_t id);
