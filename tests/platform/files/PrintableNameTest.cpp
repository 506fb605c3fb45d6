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
        // Other UTF-8 and a backslash stay.
        {"Caf\xC3\xA9 \xC2\xA0 a\\b \xE2\x82\xAC \xF0\x9F\x96\xA8",
            "Caf\xC3\xA9 \xC2\xA0 a\\b \xE2\x82\xAC \xF0\x9F\x96\xA8"},
        // Bytes that are not well-formed UTF-8: a raw 8-bit CSI, a lone lead
        // byte, a sequence cut short, an overlong form and a surrogate.
        {"\x9B"
         "31m",
            "\\x9B31m"},
        {"end \xC2", "end \\xC2"},
        {"\xE2\x82", "\\xE2\\x82"},
        {"\xC0\xAF", "\\xC0\\xAF"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::platform::printableName(c.name), c.shown) << c.shown;
}

}  // namespace
