#pragma once
#include "engine/driver/GDriver.h"
#include "platform/rw/RWCString.h"

// The driver instance of the printer interface: what the driver server hands
// out to the printer-interface library, whose own driver object derives from
// it. It is never a job context and keeps no job resources.
class GUIDriver : public virtual GDriver {
public:
    GUIDriver() = default;
    ~GUIDriver() override;

    GJobContext* jobContext() override;
    GUIDriver* uiDriver() override;
    void invalidate(const GServerKey* key) override;
    void dropJobResources() override;

    // Whether the printer's generator knows the given feature string; a
    // printer without a generator knows none.
    bool generatorQuery(const RWCString& text) const;
};
