#pragma once
#include <cstdint>

class GJobContext;
class GMedia;

// What a generator asks of its document's job context without depending on
// it: a medium made current for another rotation (a fresh form of the pool,
// or the same medium turned). The job contexts install it; while none is
// installed a medium stays as it is.
struct GMediaSelectHook {
    void (*selectMedia)(GJobContext* context, GMedia& media, int32_t rotation) = nullptr;

    static GMediaSelectHook& current();
    // The installed hook's answer; nothing without a hook or a context.
    static void select(GJobContext* context, GMedia& media, int32_t rotation);
};
