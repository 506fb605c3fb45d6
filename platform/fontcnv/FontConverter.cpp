// KVFONTCNV's one entry, as the settings plug-in binds it by name.
#include "platform/files/PathMapping.h"
#include "platform/fontcnv/FontConverterControl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string_view>
#include <sys/stat.h>

// The font metrics file's path, the name buffer and its size, the output
// value and the add-point-size flag; 0 on success, else an error number.
extern "C" __attribute__((visibility("default"))) uint32_t PFMToFont(
    const char* path, char* name, uint32_t size, uint32_t* value, int32_t addPointSize)
{
    try {
        uint32_t mode = 0;
        struct stat info { };
        if (const auto host = kv::platform::hostPathOf(std::string_view(path ? path : ""));
            host && ::stat(host->c_str(), &info) == 0)
            mode = info.st_mode & 07777;
        (void)kv::fontcnv::recordCall({path ? path : "", size, addPointSize, mode});
        const kv::fontcnv::Answer answer = kv::fontcnv::answer();
        if (value) *value = answer.value;
        if (answer.error == 0 && !answer.fontName.empty() && name && size > 0) {
            const size_t length = std::min<size_t>(answer.fontName.size(), size - 1);
            std::memcpy(name, answer.fontName.data(), length);
            name[length] = '\0';
        }
        return answer.error;
    } catch (const std::exception&) {
        return 1;
    }
}
