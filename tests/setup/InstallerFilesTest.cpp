// The colour profile, cabinet, readme, driver-information and version
// functions of the installer helper.
#include "setup/KVSetup.h"

#include "platform/files/PathMapping.h"
#include "platform/host/HostConfig.h"
#include "platform/ini/Profile.h"
#include "platform/mscms/Mscms.h"
#include "platform/shell/ShellControl.h"
#include "platform/spooler/Winspool.h"
#include "tests/setup/SetupTestSupport.h"
#include "tests/support/MakeCabinet.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::test {
namespace {

// Copies the stream buffer in binary mode, so line ends and non-text bytes arrive unchanged. A
// file that cannot be opened gives an empty string rather than an error, so a comparison means
// something only when one side is known to have content.
std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Asks the spooler for the path and then makes the folder, since the tests below list it and plant
// files in it before anything is extracted. The check is an EXPECT because gtest's ASSERT macros
// return without a value and cannot stand in a function that returns one.
std::filesystem::path driverDirectory()
{
    char directory[MAX_PATH] = {};
    DWORD needed = 0;
    EXPECT_TRUE(GetPrinterDriverDirectoryA(
        nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof directory, &needed));
    std::filesystem::create_directories(directory);
    return directory;
}

class ColorProfileFunctionsTest : public SpoolerTest { };

TEST_F(ColorProfileFunctionsTest, TheSrgbProfileIsInstalledAndAssociatedWithThePrinter)
{
    // The printer must exist first: the same call for a name without a printer answers 0, as the
    // end of this test shows.
    ASSERT_TRUE(addPrinter(u"Quill Q80"));
    ASSERT_EQ(InstallICM20("Quill Q80"), 1);
    char folder[MAX_PATH] = {};
    HMODULE mscms = LoadLibraryA("mscms.dll");
    ASSERT_NE(mscms, nullptr);
    // In and out parameter: the buffer's size in bytes goes in, and the call may change it.
    DWORD size = sizeof folder;
    ASSERT_TRUE(
        reinterpret_cast<PFN_GetColorDirectoryA>(GetProcAddress(mscms, "GetColorDirectoryA"))(nullptr, folder, &size));
    FreeLibrary(mscms);
    // Associations are kept in an ini file in the colour folder: the section is the printer, the
    // key is the profile's file name and the value is "1".
    std::string associations = (std::filesystem::path(folder) / kColorAssociationsFile).string();
    char value[8] = {};
    GetPrivateProfileStringA("Quill Q80", kSrgbProfileName, "", value, sizeof value, associations.c_str());
    EXPECT_STREQ(value, "1");

    // The associated file is an RGB display profile to lcms2.
    cmsHPROFILE profile = cmsOpenProfileFromFile((std::filesystem::path(folder) / kSrgbProfileName).c_str(), "r");
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigDisplayClass);
    cmsCloseProfile(profile);

    EXPECT_EQ(UnInstallICM20("Quill Q80"), 1);
    // The default of "" overwrites the "1" still in the buffer from the first read, so an empty
    // value here proves that the entry is gone.
    GetPrivateProfileStringA("Quill Q80", kSrgbProfileName, "", value, sizeof value, associations.c_str());
    EXPECT_STREQ(value, "");
    EXPECT_EQ(UnInstallICM20("Quill Q80"), 0);  // nothing associated any more
    EXPECT_EQ(InstallICM20(nullptr), 0);
    // A printer that does not exist (any more) gets no association.
    EXPECT_EQ(InstallICM20("Quill Q30"), 0);
    GetPrivateProfileStringA("Quill Q30", kSrgbProfileName, "", value, sizeof value, associations.c_str());
    EXPECT_STREQ(value, "");
}

class CabinetFunctionsTest : public ::testing::Test {
protected:
    // The source files are written before the cabinet is made from them, and the rename follows
    // because it edits the finished cabinet. Each stream is a temporary that closes at the end of
    // its statement, so the content is on disk when makeCabinet reads it.
    void SetUp() override
    {
        m_files = m_root.path() / "disk";
        std::filesystem::create_directories(m_files / "sub");
        // Carriage returns, control bytes and 0xFF would show up any text conversion on the way
        // through the cabinet. The space after \xFF ends the escape; without it the b of "binary"
        // would be read as another hex digit.
        std::ofstream(m_files / "README.txt", std::ios::binary) << "Quill readme\r\n\x01\x02\xFF binary tail";
        std::ofstream(m_files / "DRV.INF", std::ios::binary) << "[Version]\r\n";
        std::ofstream(m_files / "abcx", std::ios::binary) << "outside";
        std::ofstream(m_files / "sub" / "y", std::ios::binary) << "below";
        m_cabinet = m_root.path() / "disk" / "drv.cab";
        ASSERT_TRUE(makeCabinet(m_cabinet, m_files, {"README.txt", "DRV.INF", "abcx", "sub/y"}));
        // Gives the cabinet an entry whose own name climbs out of the target folder. Both names
        // have four characters, so the length of the stored name does not change.
        ASSERT_TRUE(renameInCabinet(m_cabinet, "abcx", "../x"));
        m_list = (m_root.path() / "disk" / "setup.ini").string();
        m_driverDirectory = driverDirectory();
    }
    // Replaces the whole list, since opening for output truncates, and closes it before returning
    // so that the next extraction reads the new content.
    void list(const std::string& content) { std::ofstream(m_list) << content; }

    // Declared first, so it is built before the other members and destroyed after them; the paths
    // below lie under it.
    TempStateRoot m_root;
    std::filesystem::path m_files, m_cabinet, m_driverDirectory;
    std::string m_list;
};

TEST_F(CabinetFunctionsTest, ExtractsTheListedFilesIntoTheDriverDirectory)
{
    // The list spells the name in another case than the cabinet does. The extracted file must
    // carry the cabinet's spelling, README.txt, which is the name the next check opens.
    list("[Cab]\ncount=1\nfile0=readme.TXT\n");
    EXPECT_EQ(ExtractFromCabinet(m_list.c_str(), "Cab", m_cabinet.c_str()), 1);
    EXPECT_EQ(fileBytes(m_driverDirectory / "README.txt"), fileBytes(m_files / "README.txt"));
    // One entry means that DRV.INF, in the cabinet but not in the list, was left out and that no
    // temporary remains beside the result.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_driverDirectory), {}), 1);
}

// An extraction killed before its rename used to leave its temporary in the
// driver directory for good; those of a living extractor stay.
TEST_F(CabinetFunctionsTest, TemporariesOfAKilledExtractionAreSweptFirst)
{
    // A child that ends at once supplies a process ID that no longer belongs to a running process.
    // It leaves with _exit so that it runs none of the test program's exit handlers.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    // Until it is waited for, an ended child stays in the process table and its ID still counts as
    // existing, so the temporary below would not look abandoned.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // A temporary is named after its target, then ".tmp.", the process ID of the extractor and a
    // suffix. Only the ID tells the two apart: the second name carries this test's own, which is
    // alive.
    const std::string stale = "README.txt.tmp." + std::to_string(gone) + ".0badcafe";
    const std::string live = "DRV.INF.tmp." + std::to_string(::getpid()) + ".0badcafe";
    std::ofstream(m_driverDirectory / stale) << "half a file";
    std::ofstream(m_driverDirectory / live) << "being written";

    // With nothing to extract, any change in the folder comes from the sweep, which therefore runs
    // even for an empty list.
    list("[Cab]\ncount=0\n");
    EXPECT_EQ(ExtractFromCabinet(m_list.c_str(), "Cab", m_cabinet.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(m_driverDirectory / stale));
    EXPECT_TRUE(std::filesystem::exists(m_driverDirectory / live));
}

TEST_F(CabinetFunctionsTest, ACountOfZeroAndUnsafeNamesExtractNothing)
{
    // The count decides how many entries are read, so file0 is ignored here, and extracting
    // nothing is still a success.
    list("[Cab]\ncount=0\nfile0=README.txt\n");
    EXPECT_EQ(ExtractFromCabinet(m_list.c_str(), "Cab", m_cabinet.c_str()), 1);
    // Names with a separator or "..", in the list or only in the cabinet.
    list("[Cab]\ncount=4\nfile0=../x\nfile1=..\\x\nfile2=sub\\y\nfile3=x\n");
    // Refused names are skipped without failing the call. The last one, plain "x", passes as a
    // name but must not match the cabinet's "../x" by its final part.
    EXPECT_EQ(ExtractFromCabinet(m_list.c_str(), "Cab", m_cabinet.c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_empty(m_driverDirectory));
    // This is where "../x" would land if it were joined to the driver directory.
    EXPECT_FALSE(std::filesystem::exists(m_driverDirectory.parent_path() / "x"));
}

TEST_F(CabinetFunctionsTest, AMissingCabinetAnswersZero)
{
    // The list is valid and names a file that the fixture's cabinet has, so the 0 can only come
    // from the cabinet argument.
    list("[Cab]\ncount=1\nfile0=README.txt\n");
    EXPECT_EQ(ExtractFromCabinet(m_list.c_str(), "Cab", (m_root.path() / "none.cab").c_str()), 0);
    EXPECT_EQ(ExtractFromCabinet(m_list.c_str(), "Cab", nullptr), 0);
    EXPECT_TRUE(std::filesystem::is_empty(m_driverDirectory));
}

TEST(InstallerFilesTest, TheReadmeGoesToTheShellAsOneArgument)
{
    TempStateRoot root;
    // The shell's requests and launcher are reached through free functions and outlive a test, so
    // they are reset before use and again at the end.
    kv::shell::resetShell();
    // The command "true" exits with success and opens nothing, so a launch can be reported without
    // a browser.
    kv::shell::setBrowserLauncher("true");
    // A command line built without quoting would split this name at the blanks and end the command
    // at the semicolon. The recorded address must be the whole path.
    std::filesystem::path readme = root.path() / "read me; now.txt";
    std::ofstream(readme) << "text";
    EXPECT_EQ(LaunchReadMeDoc(readme.c_str()), 1);
    EXPECT_EQ(LaunchReadMeDoc((root.path() / "missing.txt").c_str()), 0);
    std::vector<kv::shell::BrowserRequest> requests = kv::shell::browserRequests();
    // Only the first request is looked at, so the test does not settle whether the missing file
    // leaves one of its own.
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].address, readme.string());
    EXPECT_TRUE(requests[0].launched);
    kv::shell::resetShell();
}

TEST(InstallerFilesTest, TheDriverUpdatePageCarriesTheFieldsAndTheSystem)
{
    TempStateRoot root;
    kv::shell::resetShell();
    kv::shell::setBrowserLauncher("true");
    // The first argument is split at semicolons into name=value pairs, each of which becomes a
    // hidden input; the operating system is added as a further one. The form's address comes from
    // the library.
    EXPECT_EQ(ShowDriverInfo("a=1;b=2", "kvtestformaddress.dll", "C:\\ignored"), 1);
    std::vector<kv::shell::BrowserRequest> requests = kv::shell::browserRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The address handed to the browser is the path of the page written to disk, so it can be read
    // back directly.
    std::string page = fileBytes(requests[0].address);
    EXPECT_NE(page.find("action=\"http://updates.quillmark.example/driver\""), std::string::npos) << page;
    for (const char* field :
        {"<INPUT name=\"a\" type=\"hidden\" value=\"1\">", "<INPUT name=\"b\" type=\"hidden\" value=\"2\">",
            "<INPUT name=\"os\" type=\"hidden\" value=\"WinNT 5.0\">"})
        EXPECT_NE(page.find(field), std::string::npos) << field;

    // A library that cannot be loaded, or that names no address (the page
    // used to post to action=""), leaves no page.
    const std::filesystem::path temporary = kv::platform::HostConfig::tempDirectory();
    // Counted after the first page was made, so that the later comparison sees only files left by
    // the two calls below.
    const auto pages = std::distance(std::filesystem::directory_iterator(temporary), {});
    // The answer is 1 even when no page is shown, so the count of requests and the files in the
    // temporary folder are what reveal the outcome.
    EXPECT_EQ(ShowDriverInfo("a=1", "kvnosuchlibrary.dll", nullptr), 1);
    EXPECT_EQ(ShowDriverInfo("a=1", "kvtestqueue.dll", nullptr), 1);
    EXPECT_EQ(kv::shell::browserRequests().size(), 1u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temporary), {}), pages);
    kv::shell::resetShell();
}

TEST(InstallerFilesTest, ThePostScriptDescriptionVersion)
{
    TempStateRoot root;
    // The result is the whole number before the point while the text keeps every digit: "12.07"
    // gives 12 and "12.07". The size is what the function is told, not the real buffer: "2.1"
    // needs 4 bytes with its terminator, so 3 is refused.
    const struct {
        const char* content;
        uint32_t size;
        int32_t result;
        const char* version;
    } cases[] = {
        {"*PPD-Adobe: \"4.3\"\n*FileVersion: \"2.1\"\n*ModelName: \"Quill\"\n", 16, 2, "2.1"},
        {"*FileVersion: \"12.07\"\r\n", 16, 12, "12.07"},
        {"*ModelName: \"Quill\"\n", 16, -1, ""},  // the file ends without an entry
        {"FileVersion: \"2.1\"\n", 16, -1, ""},   // not an entry
        {"*FileVersion: \"2.1\"\n", 3, -1, ""},   // does not fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        std::filesystem::path file = root.path() / "quill.ppd";
        // Every case reuses one file; truncating keeps the tail of a longer earlier case from
        // being read as part of this one.
        std::ofstream(file, std::ios::trunc) << c.content;
        // Cleared for each case, so a version left by the case before cannot pass for a result.
        char version[16] = {};
        EXPECT_EQ(GetPSVersion(file.c_str(), version, c.size), c.result);
        EXPECT_STREQ(version, c.version);
    }
    char version[16] = {};
    EXPECT_EQ(GetPSVersion((root.path() / "none.ppd").c_str(), version, sizeof version), -1);
}

}  // namespace
}  // namespace kv::test
