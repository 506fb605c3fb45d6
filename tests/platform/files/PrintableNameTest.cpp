#include "platform/files/PrintableName.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintableNameTest, ControlCharactersAreEscapedAndTheRestKept)
{
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"out/job.pxl", "out/job.pxl"},
        {"", ""},
        {"two\nlines", "two\\nlines"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x1B[2Jclear", "\\x1B[2Jclear"},
        {"del\x7F", "del\\x7F"},
        // U+0085 NEXT LINE and U+009B, a C1 control sequence introducer.
        {"next\xC2\x85line\xC2\x9B", "next\\xC2\\x85line\\xC2\\x9B"},
        // Other UTF-8, a backslash and a lone C2 byte stay.
        {"Caf\xC3\xA9 \xC2\xA0 a\\b \xC2", "Caf\xC3\xA9 \xC2\xA0 a\\b \xC2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::platform::printableName(c.name), c.shown) << c.shown;
}

}  // namespace
