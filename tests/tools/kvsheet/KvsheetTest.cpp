// kvsheet: a template's items as lines, its picture as a whole file, and the
// errors of a wrong id, module or command line.
#include "platform/dc/DeviceContext.h"
#include "tests/support/TempStateRoot.h"
#include "tools/kvsheet/KvsheetCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Runs the kvsheet command inside the test process with string streams for its output and errors,
// so each test judges exit status, listing and error text from one result.
struct Outcome {
    int status;
    std::string out, err;
};

Outcome run(std::vector<std::string> args)
{
    std::ostringstream out, err;
    const int status = runKvsheet(args, out, err);
    return {status, out.str(), err.str()};
}

class KvsheetTest : public ::testing::Test {
protected:
    kv::test::TempStateRoot m_root;
};

TEST_F(KvsheetTest, PrintsEachItemAndWritesThePicture)
{
    const fs::path png = m_root.path() / "page.png";
    const Outcome r = run({"template", "9100", "--module", KV_TEST_PLUGIN_STRINGS_PATH, "--png", png.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole text is compared, so an extra line, another item order or lower-case hex digits in
    // a style fails.
    EXPECT_EQ(r.out,
        "template 9100 \"\" 160x60 0x40000400\n"
        "6044 Button \"&Print on both sides\" 0x50010003\n"
        "-1 Static \"Binding:\" 0x50020000\n"
        "919 Static \"\" 0x5000010D\n");
    HBITMAP picture = kv::dc::loadPng(png);
    ASSERT_NE(picture, nullptr);
    // The picture must be wider in pixels than the 160 units in the heading, so drawing one pixel
    // per unit fails.
    EXPECT_GT(kv::dc::bitmapSize(picture).cx, 160);
    DeleteObject(picture);
    EXPECT_FALSE(fs::exists(png.string() + ".partial"));
}

TEST_F(KvsheetTest, ErrorsAnswerOneAndAWrongCommandLineTwo)
{
    // Status 1 is for well-formed requests whose template or module cannot be found; 2 is for
    // arguments that do not parse, such as "x9" as an id or "--png" without a path.
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"template", "4242", "--module", KV_TEST_PLUGIN_STRINGS_PATH}, 1},
        {{"template", "9100", "--module", "/nonexistent/module.so"}, 1},
        {{"template", "x9"}, 2},
        {{"template", "9100", "--png"}, 2},
        {{"show", "9100"}, 2},
        {{}, 2},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_FALSE(r.err.empty());
        // A failed run must leave standard output empty, not half a listing.
        EXPECT_TRUE(r.out.empty());
    }
}

}  // namespace
