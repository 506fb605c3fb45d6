// The self-submitting form pages: their exact text, the escaping of every
// name and value, the cut of long pair lists, and the page file made once,
// privately, in the temporary folder.
#include "platform/shell/FormPage.h"

#include "platform/host/HostConfig.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using kv::platform::FormPage;

// The head and tail are the same for all three styles, so the tests spell out only the body and
// the fields between them. Lines end in CR LF, and the comparisons are exact.
const std::string kHead =
    "<HTML>\r\n<HEAD>\r\n<SCRIPT LANGUAGE=\"JavaScript\"> <!--\r\n// -->\r\n</SCRIPT>\r\n</HEAD>\r\n";
const std::string kTail = "</FORM>\r\n</BODY>\r\n</HTML>\r\n";

TEST(FormPageTest, TheDriverUpdatePageHasTwoBlanksBeforeTypeAndSplitsPairsAtTheFirstEquals)
{
    FormPage page("updatedriver", "http://127.0.0.1:8080/upgrade", kv::platform::eFormStyle_DriverUpdate);
    page.AddPair("flag=N");
    page.AddPair("driver=KV Quillmark Q30/Q80:4.3,");
    // The name is "odd" and the value is "a": the second equals sign ends the value, and the rest
    // is not written.
    page.AddPair("odd=a=b");
    // A pair without an equals sign becomes a name with an empty value.
    page.AddPair("bare");
    EXPECT_EQ(page.Text(),
        kHead +
            "<BODY OnLoad=\"document.updatedriver.submit()\" >\r\n"
            "<FORM name=\"updatedriver\" action=\"http://127.0.0.1:8080/upgrade\" method=\"post\">\r\n"
            "<INPUT name=\"flag\"  type=\"hidden\" value=\"N\">\r\n"
            "<INPUT name=\"driver\"  type=\"hidden\" value=\"KV Quillmark Q30/Q80:4.3,\">\r\n"
            "<INPUT name=\"odd\"  type=\"hidden\" value=\"a\">\r\n"
            "<INPUT name=\"bare\"  type=\"hidden\" value=\"\">\r\n" +
            kTail);
}

TEST(FormPageTest, TheInstallersDriverUpdatePageHasOneBlankBeforeType)
{
    // The body and form lines match those of the other update style; just the blanks before "type"
    // differ, so the style alone decides the spacing.
    FormPage page("updatedriver", "http://127.0.0.1/upgrade", kv::platform::eFormStyle_InstallerUpdate);
    page.AddPair("os=WinNT 5.0");
    EXPECT_EQ(page.Text(),
        kHead +
            "<BODY OnLoad=\"document.updatedriver.submit()\" >\r\n"
            "<FORM name=\"updatedriver\" action=\"http://127.0.0.1/upgrade\" method=\"post\">\r\n"
            "<INPUT name=\"os\" type=\"hidden\" value=\"WinNT 5.0\">\r\n" +
            kTail);
}

TEST(FormPageTest, TheReportPageWritesALongFieldOnTwoLines)
{
    FormPage page("webanalyze", "http://127.0.0.1/usage", kv::platform::eFormStyle_Report);
    page.AddField("pid", "bb3d");
    // A split field breaks the line after its type, and the value goes on the next line behind one
    // blank. The blank at the end of the value itself is kept.
    page.AddSplitField("nvram", "00 01 ");
    EXPECT_EQ(page.Text(),
        kHead +
            "<BODY OnLoad=\"document.webanalyze.submit()\" >\r\n"
            "<FORM name=\"webanalyze\" action=\"http://127.0.0.1/usage\" method=\"post\">\r\n"
            "<input name=\"pid\" type=\"hidden\" value=\"bb3d\">\r\n"
            "<input name=\"nvram\" type=\"hidden\"\r\n"
            " value=\"00 01 \">\r\n" +
            kTail);
}

TEST(FormPageTest, NoTextCanChangeThePage)
{
    // The address tries to close its attribute with a quote and open a tag of its own. The field
    // below does the same in its name and its value, so each of the three places has to be
    // escaped.
    FormPage page("webanalyze", "http://x/\"><script>", kv::platform::eFormStyle_Report);
    page.AddField("a\"b", "Q30 \"<Deluxe>\" & 'more'");
    std::string text = page.Text();
    EXPECT_NE(text.find("action=\"http://x/&quot;&gt;&lt;script&gt;\""), std::string::npos);
    EXPECT_NE(text.find("<input name=\"a&quot;b\" type=\"hidden\" "
                        "value=\"Q30 &quot;&lt;Deluxe&gt;&quot; &amp; &#39;more&#39;\">"),
        std::string::npos);
    // The search minds case, and the page's own tag is written as SCRIPT with an attribute, so it
    // cannot match here.
    EXPECT_EQ(text.find("<script>"), std::string::npos);
}

TEST(FormPageTest, PairListsAreCutToTheirSlotsNeverPastThem)
{
    // The limits are 4 slots of at most 259 characters. Empty text still gives one empty slot, and
    // a semicolon at the end opens another empty one. Of six pairs the last two are dropped. The
    // long pair has 2 + 398 characters and is cut to 2 + 257 = 259, while the pair after it stays
    // whole.
    const struct {
        std::string pairs;
        std::vector<std::string> slots;
    } cases[] = {
        {"", {""}},
        {"a=1", {"a=1"}},
        {"a=1;b=2;", {"a=1", "b=2", ""}},
        {"a=1;b=2;c=3;d=4;e=5;f=6", {"a=1", "b=2", "c=3", "d=4"}},
        {"x=" + std::string(398, 'v') + ";y=2", {"x=" + std::string(257, 'v'), "y=2"}},
    };
    for (const auto& c : cases) {
        // The trace is shortened so that the 400-character case does not flood a failure message.
        SCOPED_TRACE(c.pairs.substr(0, 40));
        EXPECT_EQ(kv::platform::SplitFormPairs(c.pairs, 4, 259), c.slots);
    }
}

TEST(FormPageTest, ThePageFileIsANewPrivateHtmFileInTheTemporaryFolder)
{
    kv::test::TempStateRoot root;
    FormPage page("updatedriver", "http://127.0.0.1/", kv::platform::eFormStyle_DriverUpdate);
    std::string first, second;
    ASSERT_TRUE(page.Write(&first));
    // Writing the same page twice must give a second file, not overwrite the first, which a
    // browser may still be reading.
    ASSERT_TRUE(page.Write(&second));
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second}) {
        fs::path file(path);
        EXPECT_EQ(file.parent_path(), kv::platform::HostConfig::tempDirectory());
        EXPECT_EQ(file.extension(), ".htm");
        EXPECT_EQ(file.filename().string().substr(0, 3), "KVW");
        EXPECT_EQ(kv::test::fileBytes(file), page.Text());
        // The word struct is needed because stat also names the function called below.
        struct stat info { };
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask drops the file type bits. What is left must be read and write for the owner and
        // nothing for group or others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

}  // namespace
