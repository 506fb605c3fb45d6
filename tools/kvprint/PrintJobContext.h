#pragma once
#include "engine/driver/GJobContext.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace kv::host {
class HostServerKey;
}

namespace kvprint {

// kvprint's device part of the rendering path for one printer named by a host
// key: its jobs take the settings kvprint chooses (one copy, Letter,
// portrait, colour) instead of an application's, and it draws no paths of its own.
class PrintJobContext final : public GJobContext {
public:
    // Values of the document group beside kvprint's own, key by key.
    using DocumentValues = std::vector<std::pair<int32_t, int16_t>>;
    // Groups of the document group (the n-up settings), each with its values.
    using DocumentGroups = std::vector<std::pair<int32_t, DocumentValues>>;

    explicit PrintJobContext(
        const kv::host::HostServerKey& key, DocumentValues documentValues = {}, DocumentGroups documentGroups = {});

    void refreshApplicationFlags() override;
    void updateMediaSettings() override;
    [[nodiscard]] GAttributeComposite* newSettings() override;
    [[nodiscard]] GServerKey* key() override;
    GAttributeComposite* documentSettings() override;
    uint32_t serverHandle() const override { return m_handle; }
    uint16_t deviceStatus() override { return 0; }
    void endOutermostPath(uint32_t) override { }
    int32_t closesFigure(uint32_t) override { return 0; }

    // The handle the driver server registered the context under.
    void setServerHandle(uint32_t handle) { m_handle = handle; }

private:
    uint32_t m_handle = 0;
    DocumentValues m_documentValues;
    DocumentGroups m_documentGroups;
};

}  // namespace kvprint
