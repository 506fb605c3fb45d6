// A job through a printer holding the PJL writer and a small generator,
// written to a file channel and compared byte for byte.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/device/GPJL.h"
#include "engine/device/GPrinter.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSpoolerProvider.h"
#include "engine/foundation/GTimeRecord.h"
#include "engine/graphics/GState.h"
#include "engine/host/HostOSFactory.h"
#include "engine/pdl/pclxl/GOcelune.h"
#include "engine/pdl/pcl5e/GPcl5e.h"
#include "engine/pdl/GPdlGenerator.h"
#include "engine/pdl/postscript/GPostScript.h"
#include "tests/engine/attributes/AttributeTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace kv::test;

// Writes a marker for each bracket it sees onto the document's channel.
class MarkerGenerator : public GPdlGenerator {
public:
    // The name ends up in the ENTER LANGUAGE line and in the printer's eAttr_PdlLanguage entry, so
    // jobBytes depends on it.
    MarkerGenerator() { setName("MARKER"); }
    MarkerGenerator* newSpecies() const override { return new MarkerGenerator; }
    MarkerGenerator* copy() const override { return new MarkerGenerator(*this); }
    int32_t capabilities() const override { return 0; }
    uint16_t setPenPattern(GRasterPaint*) override { return 0; }
    uint16_t setPenColor(GColorPaint*) override { return 0; }
    uint16_t setBrushPattern(GRasterPaint*) override { return 0; }
    uint16_t setBrushColor(GColorPaint*) override { return 0; }
    void removeFont(const RWCString&) override { }

    // The generator only borrows the document's channel. The later brackets write through the
    // pointer set here, so a page sent before a document start leaves no marker.
    uint16_t visitDocumentStart(GDocumentStart* start) override
    {
        setOutputChannel(start->outputChannel(), 0);
        return put("<DOC>");
    }
    uint16_t visitPageStart(GPageStart*) override { return put("<PAGE>"); }
    uint16_t visitPageEnd(GPageEnd*) override { return put("</PAGE>"); }
    uint16_t visitDocumentEnd(GDocumentEnd*) override { return put("</DOC>"); }
    // Notes the call and writes nothing, so a test can count the aborts without changing the file.
    uint16_t visitJobAbort(GJobAbort*) override
    {
        aborts.push_back("generator");
        return 0;
    }

    std::vector<std::string> aborts;

private:
    // Without a channel the text is dropped and 0 is answered, the same as a write without error.
    // A failed write hands its code up to the visit that called.
    uint16_t put(const char* text)
    {
        uint32_t written = 0;
        return outputChannel() != nullptr ? outputChannel()->writeString(text, written) : 0;
    }
};

// The host's services with a fixed local time: 14 December 2026, 09:05.
class FixedClock : public kv::host::HostOSFactory {
public:
    // Both records carry the same time; only the offset varies, so a test sees the offset's effect
    // on the TIME line alone.
    int localTime(GTimeRecord& local, GTimeRecord& shifted, int16_t& offset) override
    {
        local = {2026, 12, 14, 9, 5, 0, 0, 1};
        shifted = local;
        offset = gmtOffset;
        return 1;
    }
    // Signed minutes from GMT, read anew at each call: a test may change it between two jobs of
    // the same printer.
    int16_t gmtOffset = 0;
};

// The Universal Exit Language sequence. It opens the job, parts the generator's bytes from the
// trailer and closes the job. The hex escape ends at the percent sign, which is no hex digit.
const std::string kUel = "\x1B%-12345X";

// PJL commands end with CR LF here; a lone LF would fail the byte comparison.
std::string set(const std::string& text) { return "@PJL SET " + text + "\r\n"; }

class PrinterJobTest : public ::testing::Test {
protected:
    // The clock and the spooler provider stand before the first job runs: the document start gets
    // its file channel through the provider, and the DATE and TIME lines come from the clock.
    void SetUp() override
    {
        m_clock = new FixedClock;
        ASSERT_TRUE(GOSFactory::install(m_clock));
        ASSERT_EQ(GProviderList::instance().registerProvider(&m_provider, "Basic Spooler"), 0);
        freshPrinter();
    }
    // A printer holding a PJL writer and the marker generator; the settings
    // of its earlier jobs are gone.
    void freshPrinter()
    {
        // The key tells the printer which link is its PJL writer and which its generator, so each
        // key is set before the insert. The printer keeps the very objects it is given, so
        // m_generator points into its chain and is good only as long as that printer lives.
        m_printer = MHandle<GPrinter>(new GPrinter);
        auto* pjl = new GPJL;
        pjl->setKey(eAttr_PjlChain);
        m_printer->insert(pjl);
        m_generator = new MarkerGenerator;
        m_generator->setKey(eAttr_GeneratorChain);
        m_printer->insert(m_generator);
    }
    // The printer goes while the provider and the clock still stand, and the clock is withdrawn
    // before it is deleted, so that the factory never holds a dead pointer. One test has already
    // unregistered the provider, which is why the answer of that call is ignored here.
    void TearDown() override
    {
        m_printer.release();
        (void)GProviderList::instance().unregisterProvider("Basic Spooler");
        GOSFactory::withdraw(m_clock);
        delete m_clock;
    }

    std::string outputPath() const { return (m_root.path() / "job.prn").string(); }

    // Takes over a newly made command and keeps it alive while the printer works on it. The result
    // is in a handle of its own before the local one lets go, so it survives even when process
    // gives back the same command.
    MHandle<GCommand> send(GCommand* command)
    {
        MHandle<GCommand> held(command);
        return MHandle<GCommand>(m_printer->process(held.get()));
    }

    // One job of one page; the document start carries `settings`, the
    // document end `endSettings` when there are any.
    std::string printJob(const std::function<void(GState&)>& settings, const std::u16string& name = u"Report",
        const std::function<void(GState&)>& endSettings = nullptr)
    {
        auto* state = new GState;
        settings(*state);
        RWWString output;
        // Each char is widened by itself with no decoding, which is right for an ASCII path only.
        for (char c : outputPath())
            output += RWWString(std::u16string(1, static_cast<char16_t>(c)));
        // Every command must come back without an error, shown as -1. These are EXPECTs, so a
        // failure still lets the job run to its end and the bytes are compared as well.
        EXPECT_EQ(errorCodeOf(send(new GDocumentStart(name, output, nullptr, state, 0))), -1);
        EXPECT_EQ(errorCodeOf(send(new GPageStart(0))), -1);
        EXPECT_EQ(errorCodeOf(send(new GPageEnd(0))), -1);
        auto* end = new GDocumentEnd(0);
        // Stays null without end settings, and that null is set on the command, so the trailer
        // code also meets a document end with no state.
        GState* endState = nullptr;
        if (endSettings) {
            endState = new GState(eAttr_DocumentState);
            endSettings(*endState);
        }
        end->setState(endState);
        EXPECT_EQ(errorCodeOf(send(end)), -1);
        // The file is read only after the document end has gone through, since the trailer is
        // written there.
        return fileBytes(outputPath());
    }

    // Gives the code of an error command and -1 for any other result. A null handle gives -1 too,
    // as the cast of a null pointer is null.
    static int errorCodeOf(const MHandle<GCommand>& result)
    {
        const auto* error = dynamic_cast<const GErrorCommand*>(result.get());
        return error != nullptr ? error->errorCode() : -1;
    }

    TempStateRoot m_root;
    // Owned by the fixture and deleted in TearDown; the factory only has the pointer installed.
    FixedClock* m_clock = nullptr;
    GSpoolerProvider m_provider;
    MHandle<GPrinter> m_printer;
    // Borrowed from the printer's chain, never deleted here.
    MarkerGenerator* m_generator = nullptr;
};

using Settings = std::function<void(GState&)>;

// The pairs are key first, while GValueAttribute takes the value first. The entries are copied
// into the function, which may therefore outlive the argument, and each call makes new attributes,
// so no two states hold the same object.
Settings values(std::vector<std::pair<int32_t, int16_t>> entries)
{
    return [entries](GState& state) {
        for (const auto& [key, value] : entries)
            state.insert(new GValueAttribute(value, key));
    };
}

// The job's bytes with the settings lines between the job line and the
// resolution line.
std::string jobBytes(const std::string& settings, const std::string& name = "Report")
{
    // A resolution of 600 is expected even though no case sets one. The name stands in the JOB and
    // in the EOJ line, so a rejected name has to be blank in both.
    return kUel + "@PJL JOB NAME=\"" + name + "\"\r\n" + settings + set("RESOLUTION=600") +
        "@PJL ENTER LANGUAGE=MARKER\r\n" + "<DOC><PAGE></PAGE></DOC>" + kUel + "@PJL EOJ NAME=\"" + name + "\"\r\n" +
        kUel;
}

TEST_F(PrinterJobTest, HeaderSettingsGeneratorOutputAndTrailerInOrder)
{
    // The lines column holds what the settings add between the JOB and the RESOLUTION line. Values
    // without a word differ by setting: duplex 5 and toner save 2 write no line, bin 9 and page
    // protection 9 have words of their own, and enhancement 7 writes a line with an empty word.
    // The last row gives bin, copies and toner save in one order and expects them in the header's
    // order: QTY, ECONOMODE, OUTBIN.
    const struct {
        const char* name;
        Settings settings;
        std::string lines;
    } cases[] = {
        {"empty document state", values({}), ""},
        {"one copy", values({{eAttr_JobCopies, 1}}), ""},
        {"three copies", values({{eAttr_JobCopies, 3}}), set("QTY=3")},
        {"simplex", values({{eAttr_Duplex, 0}}), set("DUPLEX=OFF")},
        {"duplex short edge", values({{eAttr_Duplex, 1}}), set("DUPLEX=ON") + set("BINDING=SHORTEDGE")},
        {"duplex long edge", values({{eAttr_Duplex, 2}}), set("DUPLEX=ON") + set("BINDING=LONGEDGE")},
        {"unknown duplex", values({{eAttr_Duplex, 5}}), ""},
        {"upper bin", values({{eAttr_OutputBin, 1}}), set("OUTBIN=UPPER")},
        {"bin 2 without an output device", values({{eAttr_OutputBin, 2}}), set("OUTBIN=LOWER")},
        {"bin 3 without an output device", values({{eAttr_OutputBin, 3}}), set("OUTBIN=OPTIONALOUTBIN7")},
        {"bin 5", values({{eAttr_OutputBin, 5}}), set("OUTBIN=HCO-D")},
        {"bin 9", values({{eAttr_OutputBin, 9}}), set("OUTBIN=OPTIONALOUTBIN4")},
        {"staple with two staples", values({{eAttr_Staple, 1}, {eAttr_StapleOption, 3}}),
            set("FINISH=STAPLE") + set("STAPLEOPTION=TWO")},
        {"no staple, option 7", values({{eAttr_Staple, 0}, {eAttr_StapleOption, 7}}), set("FINISH=NONE")},
        {"no staple, option 2", values({{eAttr_Staple, 0}, {eAttr_StapleOption, 2}}),
            set("FINISH=NONE") + set("STAPLEOPTION=NONE")},
        {"resolution enhancement", values({{eAttr_ResolutionEnhancement, 2}}), set("RET=MEDIUM")},
        {"page protection 9", values({{eAttr_PageProtect, 9}}), set("PAGEPROTECT=AUTO")},
        {"page protection -1", values({{eAttr_PageProtect, -1}}), ""},
        {"hold off", values({{eAttr_JobHold, 0}}), set("HOLD=OFF")},
        {"hold 3 without a hold type", values({{eAttr_JobHold, 3}}),
            set("HOLD=STORE") + set("USERNAME=\"?\"") + set("JOBNAME=\"\"")},
        {"hold 3 private",
            [](GState& s) {
                // Hold type 1 makes the stored job private, and a private job also carries a
                // HOLDKEY line. Without the type, the row above has neither line. The strings
                // follow in the order key, user, job name.
                values({{eAttr_JobHold, 3}, {eAttr_JobHoldType, 1}})(s);
                s.insert(new GStringAttribute("4711", eAttr_JobHoldKey));
                s.insert(new GStringAttribute("ann", eAttr_HeldJobUserName));
                s.insert(new GStringAttribute("Minutes", eAttr_HeldJobName));
            },
            set("HOLD=STORE") + set("HOLDTYPE=PRIVATE") + set("HOLDKEY=\"4711\"") + set("USERNAME=\"ann\"") +
                set("JOBNAME=\"Minutes\"")},
        {"hold 4 with texts that would break the line",
            [](GState& s) {
                // Hold 4 is private even though no hold type is set. A quote in the key would end
                // the quoted value early, and the CR LF in the job name would start a command of
                // its own, so both are written empty. An empty user name becomes a question mark,
                // as does a missing one.
                values({{eAttr_JobHold, 4}})(s);
                s.insert(new GStringAttribute("12\"34", eAttr_JobHoldKey));
                s.insert(new GStringAttribute("", eAttr_HeldJobUserName));
                s.insert(new GStringAttribute("a\r\n@PJL RESET", eAttr_HeldJobName));
            },
            set("HOLD=ON") + set("HOLDTYPE=PRIVATE") + set("HOLDKEY=\"\"") + set("USERNAME=\"?\"") +
                set("JOBNAME=\"\"")},
        {"hold 1 public", values({{eAttr_JobHold, 1}}),
            set("HOLD=ON") + set("HOLDTYPE=PUBLIC") + set("USERNAME=\"?\"") + set("JOBNAME=\"\"")},
        {"panel message that waits",
            [](GState& s) {
                // With the wait entry at 1 the text goes out as OPMSG; without it, as in the next
                // row, as RDYMSG. That row also shows that a text with a line break is blanked
                // while its line is still written.
                s.insert(new GStringAttribute("Load paper", eAttr_PanelMessage));
                values({{eAttr_PanelMessageWaits, 1}})(s);
            },
            "@PJL OPMSG DISPLAY = \"Load paper\"\r\n"},
        {"panel message with a line break",
            [](GState& s) { s.insert(new GStringAttribute("a\nb", eAttr_PanelMessage)); },
            "@PJL RDYMSG DISPLAY = \"\"\r\n"},
        {"print on back side", values({{eAttr_PrintOnBackSide, 3}}), set("PRINTONBACKSIDE=ON")},
        {"cleaning off", values({{eAttr_Cleaning, 0}}), set("CLEANING=OFF")},
        {"unknown toner save", values({{eAttr_TonerSave, 2}}), ""},
        {"thermal binder", values({{eAttr_ThermalBinding, 1}}),
            set("FINISH=ON") + set("FINISHERTYPE=THERMALBINDER") + set("FINISHEROPTION=REGULARBIND")},
        {"enhancement above the words", values({{eAttr_ResolutionEnhancement, 7}}), set("RET=")},
        {"extra commands as they stand",
            [](GState& s) {
                // The text brings its own CR LF and is passed through unchanged, so nothing adds a
                // prefix or a line end to it.
                s.insert(new GStringAttribute("@PJL SET LPARM:PCL LINETERMINATION=0\r\n", eAttr_PjlExtraCommands));
            },
            "@PJL SET LPARM:PCL LINETERMINATION=0\r\n"},
        {"date and time", values({{eAttr_PjlDateTime, 1}}), set("DATE=14-12-2026") + set("TIME=(GMT-00:00)09:05")},
        {"settings in header order", values({{eAttr_OutputBin, 4}, {eAttr_JobCopies, 2}, {eAttr_TonerSave, 1}}),
            set("QTY=2") + set("ECONOMODE=ON") + set("OUTBIN=OPTIONALOUTBIN2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The printer's state keeps settings from one job to the next. Without a new printer, the
        // duplex or hold entries of one row would show up in the rows after it.
        freshPrinter();
        EXPECT_EQ(printJob(c.settings), jobBytes(c.lines));
    }
}

// The manual-duplex filter puts its call to turn the stack on the document
// end; the trailer shows it before the job ends, once.
TEST_F(PrinterJobTest, APanelMessageOfTheDocumentEndIsShownBeforeTheJobEnds)
{
    // Builds the settings for a panel message. Only the pointer to the text is captured, so the
    // text has to be a literal or must outlive the function.
    const auto message = [](const char* text, int16_t waits) {
        return [text, waits](GState& s) {
            s.insert(new GStringAttribute(text, eAttr_PanelMessage));
            s.insert(new GValueAttribute(waits, eAttr_PanelMessageWaits));
        };
    };
    const std::string waiting = "@PJL OPMSG DISPLAY = \"test\"\r\n";
    const std::string ending = "@PJL EOJ NAME=\"Report\"\r\n";
    // The trailer repeats nothing the header has already shown: the same message at both ends
    // gives one line in the header, while a different one at the end gets its own line. In the
    // last row the document end has a state without a message, which adds nothing.
    const struct {
        const char* name;
        Settings start;
        Settings end;
        std::string header;
        std::string trailer;
    } cases[] = {
        {"at the end only", values({}), message("test", 1), "", waiting},
        {"a ready message", values({}), message("test", 0), "", "@PJL RDYMSG DISPLAY = \"test\"\r\n"},
        {"the header showed it", message("test", 1), message("test", 1), waiting, ""},
        {"another one at the end", message("Load paper", 0), message("test", 1),
            "@PJL RDYMSG DISPLAY = \"Load paper\"\r\n", waiting},
        {"none at the end", values({}), values({{eAttr_Duplex, 0}}), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshPrinter();
        const std::string bytes = printJob(c.start, u"Report", c.end);
        const std::string body = "<DOC><PAGE></PAGE></DOC>";
        const size_t afterBody = bytes.find(body);
        // Stops before the position is used: adding the body's length to npos would wrap round to
        // a small number and the trailer would be cut from the wrong place.
        ASSERT_NE(afterBody, std::string::npos);
        EXPECT_NE(bytes.substr(0, afterBody).find(kUel + "@PJL JOB NAME=\"Report\"\r\n" + c.header + "@PJL"),
            std::string::npos);
        // The trailer is compared whole, so a message shown twice, or placed after the EOJ line,
        // fails.
        EXPECT_EQ(bytes.substr(afterBody + body.size()), kUel + c.trailer + ending + kUel);
    }
}

TEST_F(PrinterJobTest, EdgeToEdgeFollowsTheResolution)
{
    // Written out in full because jobBytes puts all settings before the RESOLUTION line, and this
    // one comes after it.
    EXPECT_EQ(printJob(values({{eAttr_EdgeToEdge, 1}})),
        kUel + "@PJL JOB NAME=\"Report\"\r\n" + set("RESOLUTION=600") + set("EDGETOEDGE=YES") +
            "@PJL ENTER LANGUAGE=MARKER\r\n<DOC><PAGE></PAGE></DOC>" + kUel + "@PJL EOJ NAME=\"Report\"\r\n" + kUel);
}

TEST_F(PrinterJobTest, ThermalBindingThreeIsReportedOnce)
{
    // Value 3 writes FINISH=NONE once and is then set back to 0 in the printer's state.
    EXPECT_EQ(printJob(values({{eAttr_ThermalBinding, 3}})), jobBytes(set("FINISH=NONE")));
    auto* binding = dynamic_cast<GValueAttribute*>(m_printer->state()->findByKey(eAttr_ThermalBinding));
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->value(), 0);
    // The same printer is used again on purpose. Had the state kept its 3, this job without
    // settings would carry the FINISH line a second time.
    EXPECT_EQ(printJob([](GState&) {}), jobBytes(""));
}

TEST_F(PrinterJobTest, TimeCarriesTheOffsetFromGmt)
{
    // Hours and minutes come from the size of the offset, with the sign put in front: -90 is 1
    // hour 30, so -01:30, and 345 is 5 * 60 + 45, so +05:45. Zero takes the minus sign. The clock
    // time stays 09:05 in each row, as the offset is only shown and not added.
    const struct {
        int16_t offset;
        const char* time;
    } cases[] = {
        {-90, "(GMT-01:30)09:05"},
        {60, "(GMT+01:00)09:05"},
        {0, "(GMT-00:00)09:05"},
        {-600, "(GMT-10:00)09:05"},
        {345, "(GMT+05:45)09:05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        // The clock is asked again at each job, so the new offset takes effect without a new
        // printer.
        m_clock->gmtOffset = c.offset;
        EXPECT_EQ(printJob(values({{eAttr_PjlDateTime, 1}})),
            jobBytes(set("DATE=14-12-2026") + set(std::string("TIME=") + c.time)));
    }
}

TEST_F(PrinterJobTest, AJobNameThatWouldBreakTheLineIsLeftOut)
{
    // The quote would end the name early, so the name is blank in the JOB and in the EOJ line. The
    // rest of the job prints as usual.
    EXPECT_EQ(printJob(values({}), u"Say \"hi\""), jobBytes("", ""));
    EXPECT_EQ(m_printer->pjlChain() != nullptr, true);
}

TEST_F(PrinterJobTest, ResolutionComesFromTheResolutionEntry)
{
    const std::string bytes = printJob([](GState& s) {
        // The resolution is a state nested in the document state under its own key, with the
        // horizontal value inside. Giving only that value is enough to replace the 600.
        auto* resolution = new GState(eAttr_Resolution);
        resolution->insert(new GValueAttribute(1200, eAttr_XResolution));
        s.insert(resolution);
    });
    // Searched for rather than compared whole, since jobBytes has 600 fixed in it.
    EXPECT_NE(bytes.find(set("RESOLUTION=1200")), std::string::npos) << bytes;
}

TEST_F(PrinterJobTest, PjlSwitchedOffLeavesOnlyTheGeneratorsBytes)
{
    // Not even the exit sequences are left: switching PJL off drops the header and the trailer
    // together.
    EXPECT_EQ(printJob(values({{eAttr_PjlEnabled, 0}})), "<DOC><PAGE></PAGE></DOC>");
}

TEST_F(PrinterJobTest, AChannelThatCannotBeOpenedFailsTheDocumentStartWith601)
{
    // The directory does not exist, so a channel is made but cannot be opened.
    auto* start = new GDocumentStart(u"Report", u"/nonexistent-kv-dir/job.prn", nullptr, 0);
    const MHandle<GCommand> result = send(start);
    EXPECT_EQ(errorCodeOf(result), 601);
    // The failed start leaves no trace: no channel stays with the printer and its position is
    // still outside a job.
    EXPECT_EQ(m_printer->outputChannel(), nullptr);
    EXPECT_EQ(m_printer->jobPosition(), GPeripheral::eJobPosition_Outside);

    // No provider makes a channel at all.
    (void)GProviderList::instance().unregisterProvider("Basic Spooler");
    EXPECT_EQ(errorCodeOf(send(new GDocumentStart(u"Report", u"job.prn", nullptr, 0))), 601);
}

TEST_F(PrinterJobTest, AChannelTheDocumentBringsStaysItsOpeners)
{
    // Collects the bytes in memory. It lives on the stack, so a printer that deleted it at the
    // document end would be freeing memory that never came from the heap.
    struct Recorder : GOutputChannel {
        Recorder() : GOutputChannel(u"mine") { }
        // Reports the full length as written and 0 for no error, so the callers never see a short
        // write.
        uint16_t write(const void* bytes, uint32_t length, uint32_t& written) override
        {
            text.append(static_cast<const char*>(bytes), length);
            written = length;
            return 0;
        }
        bool isGood() const override { return true; }
        std::string text;
    } channel;
    // Whoever brings a channel opens it, and it is still open when the printer is done.
    ASSERT_EQ(channel.open(u"Report", 0), 0);
    auto* start = new GDocumentStart(u"Report", u"", nullptr, 0);
    // With a channel set on the document start, the empty output name is not used to make one.
    start->setOutputChannel(&channel);
    EXPECT_EQ(errorCodeOf(send(start)), -1);
    EXPECT_EQ(m_printer->ownsOutputChannel(), 0);
    EXPECT_EQ(errorCodeOf(send(new GDocumentEnd(0))), -1);
    // Neither the printer nor the writer closed or deleted it.
    EXPECT_TRUE(channel.isOpen());
    // No page is sent, so the expected text is cut before the first page marker and the document's
    // end is joined on. The trailer is there in full: not owning the channel does not stop the
    // writer from using it.
    EXPECT_EQ(channel.text,
        jobBytes("").substr(0, jobBytes("").find("<PAGE>")) + "</DOC>" + kUel + "@PJL EOJ NAME=\"Report\"\r\n" + kUel);
}

TEST_F(PrinterJobTest, AJobAbortReachesTheGeneratorAndWritesNoTrailer)
{
    RWWString output;
    for (char c : outputPath())
        output += RWWString(std::u16string(1, static_cast<char16_t>(c)));
    EXPECT_EQ(errorCodeOf(send(new GDocumentStart(u"Report", output, nullptr, 0))), -1);
    EXPECT_EQ(errorCodeOf(send(new GJobAbort(0))), -1);
    // Exactly one entry: the abort reaches the generator and does so once.
    EXPECT_EQ(m_generator->aborts, std::vector<std::string> {"generator"});
    EXPECT_EQ(m_printer->outputChannel(), nullptr);
    // The bytes written before the abort are in the file, but the EOJ line is not, since only a
    // document end writes the trailer.
    const std::string bytes = fileBytes(outputPath());
    EXPECT_EQ(bytes.find("EOJ"), std::string::npos);
    EXPECT_NE(bytes.find("<DOC>"), std::string::npos);
}

// The printer deletes the channel it made at an abort; the writer and the
// generator borrowed it and used to write into freed memory at a document
// end that followed.
TEST_F(PrinterJobTest, ADocumentEndAfterAnAbortFindsNoChannel)
{
    // The first entry keeps the marker generator of the fixture; the others install a real one.
    // Each prototype is a local that is gone when its function returns, so the printer has to hold
    // a generator of its own. A failed ASSERT in here leaves only the function, not the test.
    const std::function<void()> generators[] = {
        [] {},
        [this] {
            GOcelune prototype("PCLXL", nullptr, nullptr, 0, 64, 6, 2);
            ASSERT_EQ(m_printer->visitOcelune(&prototype), 0);
        },
        [this] {
            GPostScript prototype("POSTSCRIPT", nullptr, nullptr, 0, 64, 6, 2);
            ASSERT_EQ(m_printer->visitPostScript(&prototype), 0);
        },
        [this] {
            GPcl5e prototype("PCL", nullptr, nullptr, 0, 64, 6, 2);
            ASSERT_EQ(m_printer->visitPcl5e(&prototype), 0);
        },
    };
    for (const auto& install : generators) {
        freshPrinter();
        install();
        RWWString output;
        for (char c : outputPath())
            output += RWWString(std::u16string(1, static_cast<char16_t>(c)));
        EXPECT_EQ(errorCodeOf(send(new GDocumentStart(u"Report", output, nullptr, 0))), -1);
        // The abort comes in the middle of a page, when the generator has begun to use the
        // channel.
        EXPECT_EQ(errorCodeOf(send(new GPageStart(0))), -1);
        EXPECT_EQ(errorCodeOf(send(new GJobAbort(0))), -1);
        // Taken before the late document end, as the measure for it.
        const std::string aborted = fileBytes(outputPath());
        // Both links must forget the channel at the abort, because they hold plain pointers to an
        // object that is gone.
        EXPECT_EQ(m_printer->pjlChain()->outputChannel(), nullptr);
        EXPECT_EQ(m_printer->generatorChain()->outputChannel(), nullptr);
        auto* end = new GDocumentEnd(0);
        end->setState(nullptr);
        // The stray document end is no error, and the file must not grow by a single byte from it.
        EXPECT_EQ(errorCodeOf(send(end)), -1);
        EXPECT_EQ(fileBytes(outputPath()), aborted);
    }
}

// A deep copy used to be a plain composite whatever it copied: a copied
// printer wrote nothing.
TEST_F(PrinterJobTest, ADeepCopyOfAPrinterPrintsTheSameJob)
{
    // The handle keeps the original alive during the test. Its links can then be told from those
    // of the copy by address, with no risk that freed memory is used again at the same place.
    MHandle<GPrinter> original = m_printer;
    // A copy of any other class gives null here, which the next line catches.
    m_printer = MHandle<GPrinter>(dynamic_cast<GPrinter*>(original->deepCopy()));
    ASSERT_TRUE(m_printer);
    ASSERT_NE(m_printer->pjlChain(), nullptr);
    ASSERT_NE(m_printer->generatorChain(), nullptr);
    // The copy needs links of its own; shared ones would tie the two printers together through
    // their channels and states.
    EXPECT_NE(m_printer->pjlChain(), original->pjlChain());
    EXPECT_EQ(m_printer->pjlChain()->isA(), ClassID::GPJL);
    EXPECT_NE(m_printer->generatorChain(), original->generatorChain());
    EXPECT_EQ(printJob(values({})), jobBytes(""));
}

TEST_F(PrinterJobTest, InsertingAGeneratorNamesItsLanguageInTheSharedState)
{
    ASSERT_NE(m_printer->generatorChain(), nullptr);
    EXPECT_EQ(m_printer->generatorChain(), m_generator);
    // The entry is there before any job is sent, so inserting the generator is what puts it in the
    // state.
    auto* name = dynamic_cast<GStringAttribute*>(m_printer->state()->findByKey(eAttr_PdlLanguage));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name->value().data()), "MARKER");
    // Every link shares the printer's state.
    EXPECT_EQ(m_printer->pjlChain()->state(), m_printer->state());
    EXPECT_EQ(m_generator->state(), m_printer->state());
}

TEST_F(PrinterJobTest, InstallingAWriterReplacesTheOneUnderItsKey)
{
    // A local again, so the printer must not keep its address; below, the new writer has to differ
    // from the old one and from this one.
    GPJL other;
    other.setKey(eAttr_PjlChain);
    GPeripheral* before = m_printer->pjlChain();
    EXPECT_EQ(m_printer->visitPJL(&other), 0);
    ASSERT_NE(m_printer->pjlChain(), nullptr);
    EXPECT_NE(m_printer->pjlChain(), before);
    EXPECT_NE(m_printer->pjlChain(), &other);
    // Counts the writers in the whole chain: a new one that was added without removing the old
    // would still pass the pointer checks above.
    uint32_t writers = 0;
    for (uint32_t i = 0; i < m_printer->chain().entries(); ++i)
        if (m_printer->link(i)->isA() == ClassID::GPJL) ++writers;
    EXPECT_EQ(writers, 1u);
    EXPECT_EQ(printJob(values({})), jobBytes(""));
}

TEST_F(PrinterJobTest, AStoredPrinterFindsItsSubChainsAgain)
{
    FileForm file;
    // A printer of registered links finds its sub-chains again when read.
    const MHandle<GPrinter> printer(new GPrinter);
    auto* link = new GPJL;
    link->setKey(eAttr_PjlChain);
    printer->insert(link);
    // Set so that the mode is seen to travel through the file with the links.
    printer->setMode(1);
    const auto restored = file.restore<GPrinter>(file.save(printer.get()));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->isModeOne(), 1);
    ASSERT_NE(restored->pjlChain(), nullptr);
    EXPECT_EQ(restored->pjlChain()->isA(), ClassID::GPJL);
    EXPECT_EQ(restored->generatorChain(), nullptr);
    EXPECT_TRUE(restored->isEquivalent(printer.get()));
}

TEST(GPJLTest, JobTextValidity)
{
    // Tabs and bytes above 0x7F are allowed; the quote and the other control characters listed are
    // not. Where char is signed, 0xC9 and 0xE9 are negative, so a plain test for values below a
    // space would wrongly refuse them. The NUL row gives its length of 4, because a string made
    // from the bare literal would stop before the NUL.
    const struct {
        std::string text;
        int32_t valid;
    } cases[] = {
        {"", 1},
        {"Report 2026", 1},
        {"tab\there", 1},
        {"\xC9t\xE9", 1},
        {"quote\"", 0},
        {"cr\r", 0},
        {"lf\n", 0},
        {std::string("nul\0", 4), 0},
        {"esc\x1B", 0},
        {"\x08", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The length is passed along so that the NUL reaches the check.
        EXPECT_EQ(GPJL::isJobTextValid(RWCString(c.text.data(), c.text.size())), c.valid);
    }
}

}  // namespace
