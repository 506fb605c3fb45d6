/*
 * Searches a device ID for a model by cutting one field at a time off the front of a view, so no
 * text is copied.
 */
#include "setup/DeviceId.h"

#include "setup/SetupCommon.h"

namespace kv::setup {

bool DeviceIdNamesModel(std::string_view deviceId, std::string_view model)
{
    constexpr std::string_view kModelKey = "MDL:";
    while (!deviceId.empty()) {
        size_t end = deviceId.find(';');
        std::string_view field = deviceId.substr(0, end);
        if (field.size() >= kModelKey.size() && SameName(field.substr(0, kModelKey.size()), kModelKey) &&
            SameName(field.substr(kModelKey.size()), model))
            return true;
        // The last field may lack its semicolon; it has been compared by now.
        if (end == std::string_view::npos) break;
        deviceId.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace kv::setup
