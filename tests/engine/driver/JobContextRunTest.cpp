// Whole jobs through a job context registered with the driver server: the
// device model is read from the printer's stored objects, and the bytes of
// the job are compared with the PJL framing and the generator's brackets.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GNoCommand.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/device/GPJL.h"
#include "engine/device/GPeripheralComposite.h"
#include "engine/device/GPrinter.h"
#include "engine/driver/GDriverServer.h"
#include "engine/fonts/GFontContextHooks.h"
#include "engine/fonts/GFontDatabase.h"
#include "engine/foundation/GFileOutputChannel.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/foundation/GOutputStreamWrapper.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSpoolerProvider.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/host/HostOSFactory.h"
#include "engine/pdl/GPdlGenerator.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"
#include "tests/engine/driver/JobContextTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace kv::test;

constexpr RWClassID kBracketGeneratorID = 0x7E01;

// Writes a bracket for each document and page command it sees; a page end
// names the page copies its state carries.
class BracketGenerator : public MPersistentClass<BracketGenerator, SilentGenerator, kBracketGeneratorID> {
public:
    BracketGenerator() { setName("BRACKETS"); }
    BracketGenerator(const BracketGenerator& other) = default;

    uint16_t visitDocumentStart(GDocumentStart* start) override
    {
        m_channel = start->outputChannel();
        return put("<DOC>");
    }
    uint16_t visitPageStart(GPageStart*) override { return put("<PAGE>"); }
    uint16_t visitPageEnd(GPageEnd* end) override
    {
        const auto* copies = dynamic_cast<const GValueAttribute*>(end->state()->findByKey(eAttr_PageCopies));
        return put(("</PAGE x" + std::to_string(copies != nullptr ? copies->value() : 0) + ">").c_str());
    }
    uint16_t visitDocumentEnd(GDocumentEnd*) override { return put("</DOC>"); }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const
    {
        sink << version();
    }
    template <class Source>
    void restoreFields(Source& source)
    {
        (void)readVersion(source);
    }

    uint16_t put(const char* text)
    {
        uint32_t written = 0;
        return m_channel != nullptr ? m_channel->writeString(text, written) : 1;
    }
    GOutputChannel* m_channel = nullptr;  // the document's
};

const MClassRegistrationOf<BracketGenerator> kBracketRegistration("BracketGenerator");

// The host's services, making test job contexts whose stored objects are
// one file.
class JobHost : public kv::host::HostOSFactory {
public:
    GDriver* createDeviceObject(const GServerKey&) override { return new TestJobContext; }
    RWWString& objectName(RWWString& name, GHostContext*) override { return name = objectPath; }
    // The job goes to the file its output name gives.
    GOutputChannel* createOutputChannel(GHostContext*, const RWWString& name, uint32_t) override
    {
        return new GFileOutputChannel(name);
    }
    RWWString objectPath;
};

RWWString runWide(const std::string& text) { return RWWString(std::u16string(text.begin(), text.end())); }

const std::string kRunUel = "\x1B%-12345X";

class JobContextRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host = new JobHost;
        ASSERT_TRUE(GOSFactory::install(m_host));
        ASSERT_EQ(GProviderList::instance().registerProvider(&m_provider, "Basic Spooler"), 0);
        m_host->objectPath = runWide((m_root.path() / "printer.dat").string());
        storeDriverObjects();
        m_server = std::make_unique<GDriverServer>();
    }
    void TearDown() override
    {
        m_server.reset();
        (void)GProviderList::instance().unregisterProvider("Basic Spooler");
        GOSFactory::withdraw(m_host);
        delete m_host;
    }

    // The printer's stored objects: a device model whose printer holds the
    // PJL writer and the bracket generator.
    void storeDriverObjects()
    {
        auto* printer = new GPrinter;
        printer->setKey(eAttr_Printer);
        auto* pjl = new GPJL;
        pjl->setKey(eAttr_PjlChain);
        printer->insert(pjl);
        auto* generator = new BracketGenerator;
        generator->setKey(eAttr_GeneratorChain);
        printer->insert(generator);
        auto* model = new GPeripheralComposite;
        model->setKey(eAttr_DeviceModel);
        model->insert(printer);
        MPersistentComposite stored;
        stored.insert(model);
        std::unique_ptr<GOutputStreamWrapper> output(m_host->newOutputStream(m_host->objectPath, 1));
        ASSERT_NE(output, nullptr);
        *output->stream() << &stored;
        ASSERT_TRUE(output->stream()->good());
    }

    std::string outputPath() const { return (m_root.path() / "job.prn").string(); }

    // Registers a context, runs a document of two pages through it and
    // unregisters it; answers the bytes written.
    std::string printTwoPages(int16_t copies, int16_t collate, int16_t jobCopySupport)
    {
        uint32_t handle = 0;
        GJobContext* context = m_server->registerContext(new TestServerKey(u"KV Test"), &handle);
        EXPECT_NE(context, nullptr);
        if (context == nullptr) return {};
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(m_server->lookupContext(handle), context);
        EXPECT_EQ(GFontContextHooks::handleOf(context), handle);
        EXPECT_EQ(GFontContextHooks::databaseOf(context), context->fontDatabase());
        auto* device = dynamic_cast<TestJobContext*>(context);
        device->makeSettings = [=] { return NewJobSettings(copies, collate, jobCopySupport); };
        device->setSettings(nullptr);  // a cached context kept the last job's
        device->handle = handle;

        context->setDocumentPending(u"Report", runWide(outputPath()));
        EXPECT_EQ(context->sendPendingDocumentStart(), 0);
        for (int page = 0; page < 2; ++page) {
            context->setPageStartPending();
            EXPECT_EQ(context->sendDrawingCommand(new GNoCommand(0)), 0);
            EXPECT_EQ(context->processCommand(context->newPageEnd()), 0);
        }
        EXPECT_EQ(context->processCommand(context->newDocumentEnd()), 0);
        EXPECT_EQ(context->jobState(), 0u);
        // The server drops the context's font database under its lock, here
        // and when it deletes the cached context; a context that asked the
        // server for its handle then used to wait for ever.
        EXPECT_EQ(m_server->unregisterContext(handle), 0);
        return fileBytes(outputPath());
    }

    TempStateRoot m_root;
    JobHost* m_host = nullptr;
    GSpoolerProvider m_provider;
    std::unique_ptr<GDriverServer> m_server;
};

TEST_F(JobContextRunTest, TwoPagesBetweenOneHeaderAndTrailerWithTheCopiesSplit)
{
    const struct {
        const char* name;
        int16_t copies;
        int16_t collate;
        int16_t jobCopySupport;
        std::string copyLine;
        std::string pageCopies;
    } cases[] = {
        {"three collated copies made by the printer", 3, 1, 1, "@PJL SET QTY=3\r\n", "1"},
        {"three copies of each page", 3, 0, 1, "", "3"},
        {"collation the printer cannot make", 3, 1, 0, "", "3"},
        {"one copy", 1, 1, 1, "", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pages = "<PAGE></PAGE x" + c.pageCopies + ">";
        EXPECT_EQ(printTwoPages(c.copies, c.collate, c.jobCopySupport),
            kRunUel + "@PJL JOB NAME=\"Report\"\r\n" + c.copyLine + "@PJL SET RESOLUTION=600\r\n" +
                "@PJL ENTER LANGUAGE=BRACKETS\r\n" + "<DOC>" + pages + pages + "</DOC>" + kRunUel +
                "@PJL EOJ NAME=\"Report\"\r\n" + kRunUel);
    }
}

TEST_F(JobContextRunTest, CachedContextRunsTheNextJobFromAFreshStart)
{
    EXPECT_FALSE(printTwoPages(3, 1, 1).empty());
    uint32_t handle = 0;
    GJobContext* context = m_server->registerContext(new TestServerKey(u"KV Test"), &handle);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->isInDocument(), 0);
    EXPECT_EQ(context->isDocumentStartPending(), 0);
    ASSERT_NE(context->fontDatabase(), nullptr);
    EXPECT_EQ(context->fontDatabase()->owner(), context);
    EXPECT_EQ(m_server->unregisterContext(handle), 0);
}

}  // namespace
