#pragma once
#include "engine/driver/GUIDriver.h"

namespace kv::host {

class HostServerKey;

// This host's printer-interface driver instance, made by the platform
// services for a HostServerKey: it takes the key's names, runs with
// application flags 0 and starts each settings tree empty.
class HostUIDriver final : public GUIDriver {
public:
    explicit HostUIDriver(const HostServerKey& key);

    void refreshApplicationFlags() override;
    void updateMediaSettings() override;
    [[nodiscard]] GAttributeComposite* newSettings() override;
    [[nodiscard]] GServerKey* key() override;
    // The held settings: this host keeps no DEVMODE image of its own.
    GAttributeComposite* documentSettings() override;
};

}  // namespace kv::host
