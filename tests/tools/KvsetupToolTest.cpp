// Runs the kvsetup program as an installer script would and checks what it prints.
#include "tests/support/MakeCabinet.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

// The arguments reach the shell as they stand, so a name with a space needs its own single quotes.
// *status receives a wait status, not an exit code.
std::string run(const std::string& arguments, int* status)
{
    return kv::test::runProgram(std::string(KVSETUP_TOOL_PATH) + " " + arguments, status);
}

TEST(KvsetupToolTest, CallsTheFunctionsByNameInOneProcess)
{
    kv::test::TempStateRoot root;
    int status = -1;
    // Quill already exists when the friendly names are asked for, so the second answer proposes
    // "Quill (2)". The port list has 8 entries: index 7 is the last, FILE:, while -1 and 8 lie
    // outside it and still answer 1 with an empty port. The driver is found although its name is
    // given in lower case.
    std::string output = run("KVAddPrinterDriver 'KV Quill' - KVRNDR.DLL KVDATA.DAT KVDRVUI.DLL '' RAW NULL"
                             " + KVAddPrinter Quill LPT1: 'KV Quill' WinPrint RAW - - 0 0 0"
                             " + KVGetFriendlyName 'KV Quill' LPT1: 1"
                             " + KVGetFriendlyName Quill LPT1: 0"
                             " + KVGetPort -1 0 + KVGetPort 7 8 + KVGetPort 8 8"
                             " + KVDoesDrvExist 'kv quill' -",
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output,
        "1\n"
        "1\n"
        "1\nname=KV Quill\nprinter=Quill\nshare= \nshared=0\n"
        "1\nname=Quill\nprinter=Quill (2)\nshare= \nshared=0\n"
        "1\nport=\ncount=8\n"
        "1\nport=FILE:\ncount=8\n"
        "1\nport=\ncount=8\n"
        "1\nversion=2\n");
}

TEST(KvsetupToolTest, RefusesUnknownFunctionsAndWrongArgumentCounts)
{
    kv::test::TempStateRoot root;
    // The last case puts an unknown name behind another call. Finding no "1" in the output means
    // the whole chain is checked before its first call runs.
    for (const char* arguments :
        {"", "KVNoSuchFunction", "KVDeletePrinter", "KVDeletePrinter a b", "Testing + Bogus"}) {
        SCOPED_TRACE(arguments);
        int status = 0;
        std::string output = run(arguments, &status);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_NE(output.find("usage: kvsetup FUNCTION"), std::string::npos);
        EXPECT_EQ(output.find("1\n"), std::string::npos);  // nothing ran
    }
}

// The installer's file functions reach the libraries that lie beside the
// program: the setup library's cabinets and the colour library.
TEST(KvsetupToolTest, CallsTheCabinetColourAndVersionFunctions)
{
    kv::test::TempStateRoot root;
    std::filesystem::path disk = root.path() / "disk";
    std::filesystem::create_directories(disk);
    std::ofstream(disk / "README.txt") << "Quill readme";
    ASSERT_TRUE(kv::test::makeCabinet(disk / "drv.cab", disk, {"README.txt"}));
    // The section names readme.txt while the cabinet holds README.txt, so the extraction has to
    // match names without regard to case.
    std::ofstream(disk / "setup.ini") << "[Cab]\ncount=1\nfile0=readme.txt\n";
    std::ofstream(disk / "quill.ppd") << "*PPD-Adobe: \"4.3\"\n*FileVersion: \"2.1\"\n";
    int status = -1;
    // No printer called Quill Q30 is added, which is why its colour install answers 0 where the
    // one for Quill Q80 answers 1.
    std::string output = run("KVAddPrinterDriver 'KV Quill' - KVRNDR.DLL KVDATA.DAT KVDRVUI.DLL '' RAW NULL"
                             " + KVAddPrinter 'Quill Q80' LPT1: 'KV Quill' WinPrint RAW - - 0 0 0"
                             " + KVGetPrinterDrvDir + ExtractFromCabinet '" +
            (disk / "setup.ini").string() + "' Cab '" + (disk / "drv.cab").string() +
            "' + InstallICM20 'Quill Q80' + UnInstallICM20 'Quill Q80' + InstallICM20 'Quill Q30'" +
            " + GetPSVersion '" + (disk / "quill.ppd").string() + "' + UninitializeInetDll + DDCleanup",
        &status);
    EXPECT_EQ(status, 0);
    // The driver directory depends on the temporary state root, so it is cut out of the output
    // instead of compared; 10 is the length of "directory=".
    std::string directory = output.substr(output.find("directory=") + 10);
    directory = directory.substr(0, directory.find('\n'));
    EXPECT_EQ(output.substr(output.find('\n', output.find("directory=")) + 1),
        "1\n"
        "1\n"
        "1\n"
        "0\n"
        "2\nversion=2.1\n"
        "3\nport=\n");
    // ExtractFromCabinet was given no target folder, so this shows that it unpacks into the driver
    // directory.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(directory) / "README.txt"));
}

}  // namespace
