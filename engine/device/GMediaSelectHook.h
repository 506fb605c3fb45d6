#pragma once
#include <cstdint>
#include <optional>

class GJobContext;
class GMedia;

// What a generator asks of its document's job context without depending on
// it: a medium made current for another rotation (a fresh form of the pool,
// or the same medium turned), and the printer's configuration value 339 as
// the job's driver instance keeps it. The job contexts install it; while none
// is installed a medium stays as it is and the value is unknown.
struct GMediaSelectHook {
    void (*selectMedia)(GJobContext* context, GMedia& media, int32_t rotation) = nullptr;
    int32_t (*configValue339)(GJobContext* context) = nullptr;

    static GMediaSelectHook& current();
    // The installed hook's answer; nothing without a hook or a context.
    static void select(GJobContext* context, GMedia& media, int32_t rotation);
    static std::optional<int32_t> value339(GJobContext* context);
};
