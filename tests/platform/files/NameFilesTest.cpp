/*
 * Pins down how fileNameOfName turns a name into a single directory entry: bytes that could act as
 * path syntax or control characters become %XX, and a result over 200 bytes is shortened with a
 * hash.
 */
#include "platform/files/NameFiles.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kv::platform {
namespace {

TEST(NameFilesTest, NamesBecomeOneEscapedPathComponent)
{
    // The empty name maps to a lone "%", which cannot clash with another row's form, since a
    // literal percent sign becomes "%25".
    const struct {
        std::string name, file;
    } cases[] = {
        {"Quill", "Quill"},
        {"KV Quillmark Q30/Q80", "KV%20Quillmark%20Q30%2FQ80"},
        {"KV_Laser-9", "KV_Laser-9"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"../../etc/passwd", "%2E%2E%2F%2E%2E%2Fetc%2Fpasswd"},
        {"\\\\server\\queue", "%5C%5Cserver%5Cqueue"},
        {"a\nb\x7f", "a%0Ab%7F"},
        {std::string("a\0b", 3), "a%00b"},
        {"50%", "50%25"},
        {"\xC3\x84rger", "%C3%84rger"},  // bytes of the UTF-8 form
        {"", "%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileNameOfName(c.name), c.file);
    }
}

TEST(NameFilesTest, LongNamesKeepTheirStartAndEndInAHashOfTheWholeName)
{
    const std::string atLimit(200, 'x'), pastLimit(201, 'x');
    EXPECT_EQ(fileNameOfName(atLimit), atLimit);
    const std::string file = fileNameOfName(pastLimit);
    ASSERT_EQ(file.size(), 200u);
    // 183 kept bytes, the "~" and 16 hex digits make exactly 200.
    EXPECT_EQ(file.substr(0, 184), std::string(183, 'x') + "~");
    EXPECT_EQ(file.find_first_not_of("0123456789abcdef", 184), std::string::npos);

    // Names that differ only past the kept start still get files of their own,
    // and escaped names count their escapes towards the limit.
    std::set<std::string> files;
    // Each slash escapes to three bytes: 67 give 201 and are shortened, while 66 and an "x" give
    // 199 and fit.
    for (const std::string& name : {pastLimit, pastLimit + "y", pastLimit + "z", std::string(67, '/'),
             std::string(66, '/') + "x", std::string(67, '/') + "x"})
        files.insert(fileNameOfName(name));
    EXPECT_EQ(files.size(), 6u);
    for (const std::string& f : files)
        EXPECT_LE(f.size(), 200u) << f;
}

}  // namespace
}  // namespace kv::platform
