/*
 * Derives a printer's data file path; replacing separators keeps the name directly inside the
 * spool directory, so "\\srv\p1" gives "__srv_p1.dat".
 */
#include "platform/printerdata/DriverDataFile.h"

#include "platform/host/HostConfig.h"
#include "platform/text/TextConversion.h"

#include <string>

namespace kv::platform {

std::filesystem::path driverDataFile(std::u16string_view printerName)
{
    std::u16string file(printerName);
    for (char16_t& c : file)
        if (c == u'/' || c == u'\\' || c == u':') c = u'_';
    return HostConfig::spoolDirectory() / utf16ToUtf8(file + u".dat");
}

}  // namespace kv::platform
