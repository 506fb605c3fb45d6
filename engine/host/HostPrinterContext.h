#pragma once
#include "engine/foundation/GHostContext.h"

#include <string>

namespace kv::host {

// How this host names a printer to the platform services: by its spooler
// name, which also names its printer data.
class HostPrinterContext final : public GHostContext {
public:
    explicit HostPrinterContext(std::u16string printerName) : m_printerName(std::move(printerName)) { }

    const std::u16string& printerName() const { return m_printerName; }

private:
    std::u16string m_printerName;
};

}  // namespace kv::host
