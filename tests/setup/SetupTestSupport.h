#pragma once
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "tests/platform/spooler/SpoolerTestSupport.h"

#include <cstdlib>
#include <string>

namespace kv::test {

// Sets a host configuration value for the lifetime of the object.
class HostSetting {
public:
    HostSetting(const char* name, const std::string& value) : m_name(std::string("KV_HOST_") + name)
    {
        setenv(m_name.c_str(), value.c_str(), 1);
    }
    ~HostSetting() { unsetenv(m_name.c_str()); }
    HostSetting(const HostSetting&) = delete;
    HostSetting& operator=(const HostSetting&) = delete;

private:
    std::string m_name;
};

// The spooler's record of a printer, when it has one.
inline std::optional<spooler::PrinterRecord> printerRecord(std::u16string_view name)
{
    spooler::SpoolerState state = SpoolerControl::state();
    const spooler::PrinterRecord* r = state.findPrinter(name);
    if (!r) return std::nullopt;
    return *r;
}

}  // namespace kv::test
