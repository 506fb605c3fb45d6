/*
 * Drives a composite of peripherals with commands and checks what its links log, what comes back
 * and which links are on the active list. A document start fills that list from the enabled links,
 * after loading configured add-ons in front of the chain; later commands go to the listed links in
 * order, and a document end or job abort empties the list and unloads the add-ons. The add-on
 * tests run a real shared library and read its calls back from a log file. The remaining tests
 * cover deep copies, equivalence, saving and restoring, and the tree dump.
 */
#include "engine/device/GPeripheralComposite.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/commands/GCommandComposite.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GPageComposite.h"
#include "engine/device/GPeripheralProxy.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GTreeDumper.h"
#include "engine/graphics/GState.h"
#include "platform/host/HostConfig.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWpistream.h"
#include "platform/rw/RWpostream.h"
#include "tests/engine/attributes/AttributeTestSupport.h"
#include "tests/engine/device/DeviceTestSupport.h"
#include "tests/engine/foundation/HostFactoryFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using kv::test::errorCodeOf;
using kv::test::LoggingLink;
using kv::test::TestCommand;

// Sends one command of the class through the composite and holds the result.
MHandle<GCommand> send(GPeripheral& device, RWClassID id)
{
    // Holds the command for the length of the call; process may answer this same object, and the
    // returned handle then keeps it alive.
    MHandle<GCommand> command(new TestCommand(id));
    return MHandle<GCommand>(device.process(command.get()));
}

// Three logging links in one composite, which owns them; the links array just borrows. The log is
// declared first so that it is destroyed last, after the links that write to it.
struct Chain {
    std::vector<std::string> log;
    MHandle<GPeripheralComposite> composite {new GPeripheralComposite};
    LoggingLink* links[3] {};

    Chain()
    {
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            links[i] = new LoggingLink(names[i], &log);
            composite->insert(links[i]);
        }
    }
};

TEST(GPeripheralCompositeTest, APageCommandPassesEveryLinkInChainOrder)
{
    Chain chain;
    // -1 means the answer is not an error command.
    EXPECT_EQ(errorCodeOf(send(*chain.composite, ClassID::GDocumentStart).get()), -1);
    EXPECT_EQ(chain.composite->activeList().entries(), 3u);
    chain.log.clear();
    EXPECT_EQ(errorCodeOf(send(*chain.composite, ClassID::GPageStart).get()), -1);
    // Each entry is the link's name and the class ID of the command, 709 for a page start.
    EXPECT_EQ(chain.log, (std::vector<std::string> {"a 709", "b 709", "c 709"}));
    for (LoggingLink* link : chain.links)
        EXPECT_TRUE(link->isInPage());
}

TEST(GPeripheralCompositeTest, AnErrorFromALinkEndsThePassExceptAtDocumentStart)
{
    Chain chain;
    chain.links[1]->failOn = ClassID::GDocumentStart;
    chain.links[1]->status = 9;
    // The document start reaches the third link as the error command, which
    // passes it without a hook.
    EXPECT_EQ(errorCodeOf(send(*chain.composite, ClassID::GDocumentStart).get()), 9);
    EXPECT_EQ(chain.log, (std::vector<std::string> {"a 705", "b 705"}));
    // The failed start still fills the list with all three links, the failing one included.
    EXPECT_EQ(chain.composite->activeList().entries(), 3u);

    chain.log.clear();
    chain.links[1]->failOn = ClassID::GPageStart;
    chain.links[1]->status = 7;
    const MHandle<GCommand> result = send(*chain.composite, ClassID::GPageStart);
    EXPECT_EQ(errorCodeOf(result.get()), 7);
    // The error command carries the command that failed. Link c has no log entry, since the pass
    // stopped at b.
    EXPECT_EQ(static_cast<GErrorCommand*>(result.get())->command()->isA(), ClassID::GPageStart);
    EXPECT_EQ(chain.log, (std::vector<std::string> {"a 709", "b 709"}));
}

TEST(GPeripheralCompositeTest, OnlyLinksEnabledAtDocumentStartTakePartInTheDocument)
{
    Chain chain;
    // Link a is disabled when the list is made, so enabling it later does not bring it into this
    // document. Link c is listed but disabled by the time the rectangle comes, which leaves b
    // alone to log it.
    chain.links[0]->disable();
    (void)send(*chain.composite, ClassID::GDocumentStart);
    chain.links[0]->enable();
    chain.links[2]->disable();
    chain.log.clear();
    (void)send(*chain.composite, ClassID::GRectangleGraphic);
    EXPECT_EQ(chain.log, (std::vector<std::string> {"b 659"}));

    (void)send(*chain.composite, ClassID::GDocumentEnd);
    EXPECT_EQ(chain.composite->activeList().entries(), 0u);
}

// A document bracket inside lists counts wherever it sits, as the lists' own
// searches find it: nested lists of either kind, at any position.
TEST(GPeripheralCompositeTest, ABracketCommandInsideNestedListsStartsOrEndsTheDocument)
{
    const struct {
        const char* name;
        // A plain function pointer: each lambda captures nothing and casts its result to
        // GCommand*, so that all of them convert to this one type.
        GCommand* (*end)();
        bool ends;
    } cases[] = {
        {"document end", [] { return static_cast<GCommand*>(new TestCommand(ClassID::GDocumentEnd)); }, true},
        {"job abort", [] { return static_cast<GCommand*>(new TestCommand(ClassID::GJobAbort)); }, true},
        {"page list with an abort",
            [] {
                // Wrapped again by nested, this abort lies three lists deep, inside a list of
                // another class.
                auto* list = new GPageComposite;
                list->insert(new GJobAbort(0));
                return static_cast<GCommand*>(list);
            },
            true},
        {"page end", [] { return static_cast<GCommand*>(new TestCommand(ClassID::GPageEnd)); }, false},
    };
    // The bracket two lists down, behind a page command at each level.
    const auto nested = [](GCommand* bracket) {
        // The page start in front keeps the bracket from being the first child, so a search that
        // looks at the first child alone would miss it.
        auto* inner = new GCommandComposite;
        inner->insert(new TestCommand(ClassID::GPageStart));
        inner->insert(bracket);
        auto* outer = new GCommandComposite;
        outer->insert(new TestCommand(ClassID::GPageStart));
        outer->insert(inner);
        return MHandle<GCommand>(outer);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain;
        const MHandle<GCommand> start = nested(new TestCommand(ClassID::GDocumentStart));
        (void)MHandle<GCommand>(chain.composite->process(start.get()));
        EXPECT_EQ(chain.composite->activeList().entries(), 3u);
        // The page start visited first moves the link into a page; the document start behind it
        // then sets the position back to in-document.
        EXPECT_TRUE(chain.links[2]->isInDocument());

        const MHandle<GCommand> end = nested(c.end());
        (void)MHandle<GCommand>(chain.composite->process(end.get()));
        // A page end is no bracket of the document, so it alone leaves the three links listed.
        EXPECT_EQ(chain.composite->activeList().entries(), c.ends ? 0u : 3u);
    }
}

TEST(GPeripheralCompositeTest, LinksAreDependentsAndFeedTheConfiguration)
{
    Chain chain;
    for (LoggingLink* link : chain.links)
        EXPECT_EQ(link->dependents(), std::vector<GPeripheral*> {chain.composite.get()});
    // Its own configuration, then each link's.
    EXPECT_EQ(chain.composite->configuration()->entries(), 4u);

    // remove takes the composite off the link's dependents and the link's configuration out of its
    // own: 4 entries become 3. The handle keeps the link alive for the checks that follow.
    MHandle<MPersistentObject> second(chain.composite->remove(chain.links[1]));
    ASSERT_EQ(second.get(), chain.links[1]);  // the chain held its last reference
    EXPECT_TRUE(chain.links[1]->dependents().empty());
    EXPECT_EQ(chain.composite->configuration()->entries(), 3u);

    // Anything but a peripheral is deleted, not inserted.
    chain.composite->insert(new GState(5));
    EXPECT_EQ(chain.composite->entries(), 2u);
}

TEST(GPeripheralCompositeTest, ReadinessCapabilitiesAndScaleFactors)
{
    GPeripheralComposite empty;
    EXPECT_EQ(empty.isReady(), 1);
    EXPECT_EQ(empty.capabilities(), 0);
    EXPECT_EQ(empty.scaleFactors(nullptr, nullptr, 0, nullptr), GScaleFactors(1.0f, 1.0f));

    Chain chain;
    // The zero factors of b end the walk, so the answer is zero and c is not asked for its 3.
    chain.links[0]->factors = {2.0f, 1.0f};
    chain.links[1]->factors = {0.0f, 0.0f};
    chain.links[2]->factors = {3.0f, 3.0f};
    EXPECT_EQ(chain.composite->scaleFactors(nullptr, nullptr, 0, nullptr), GScaleFactors(0.0f, 0.0f));
    EXPECT_EQ(chain.log, (std::vector<std::string> {"a scale", "b scale"}));

    // The disabled b adds nothing, so its 4 is missing from the answer; one link that is not ready
    // makes the whole chain not ready.
    chain.links[0]->bits = 1;
    chain.links[1]->bits = 4;
    chain.links[1]->disable();
    chain.links[2]->ready = 0;
    EXPECT_EQ(chain.composite->capabilities(), 1);
    EXPECT_EQ(chain.composite->isReady(), 0);
}

// A private driver directory holding the test add-on library.
class AddOnTest : public kv::test::HostFactoryFixture {
protected:
    void SetUp() override
    {
        // Has to come first, so that the driver directory and m_root used below are those made for
        // this test.
        HostFactoryFixture::SetUp();
        const auto directory = kv::platform::HostConfig::driverDirectory();
        // The tests list the add-on as kvtestaddon; the file needs the lib prefix and the .so
        // ending for that name to be found.
        std::filesystem::copy_file(KV_TEST_ADDON_PATH, directory / "libkvtestaddon.so");
        m_log = (m_root.path() / "addon.log").string();
        setenv("KV_TEST_ADDON_LOG", m_log.c_str(), 1);
    }
    void TearDown() override
    {
        // The environment belongs to the whole process. The status is cleared here too, since a
        // test may set it and then fail before its end.
        unsetenv("KV_TEST_ADDON_LOG");
        unsetenv("KV_TEST_ADDON_STATUS");
        HostFactoryFixture::TearDown();
    }

    std::vector<std::string> events() const
    {
        std::vector<std::string> lines;
        // While the add-on has written nothing the file may not exist; the read loop then ends at
        // once and the answer is empty.
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // A composite whose configuration lists the given add-on libraries.
    static MHandle<GPeripheralComposite> withAddOns(std::initializer_list<const char*> names, int32_t kind)
    {
        MHandle<GPeripheralComposite> composite(new GPeripheralComposite);
        // The key given here has to match the key of the list put into the configuration below, or
        // the composite would find no names.
        composite->setAddOnSettings(eAttr_AddOnList, kind, GPeripheral::eAddOnMode_Keep);
        auto* configuration = new GConfiguration(eAttr_Configuration);
        auto* list = new GAttributeComposite(eAttr_AddOnList);
        for (const char* name : names)
            list->insert(new GStringAttribute(name, 0));
        configuration->insert(list);
        composite->setConfiguration(configuration);
        return composite;
    }

    std::string m_log;
};

TEST_F(AddOnTest, ADocumentLoadsTheAddOnInFrontAndItsEndDestroysIt)
{
    std::vector<std::string> log;
    MHandle<GPeripheralComposite> composite = withAddOns({"kvtestaddon"}, GPeripheralProxy::eKind_Generic);
    auto* filter = new LoggingLink("filter", &log);
    composite->insert(filter);

    (void)send(*composite, ClassID::GDocumentStart);
    ASSERT_EQ(composite->entries(), 2u);
    // Link 0 is the loaded add-on, in front of the filter that was inserted first.
    auto* proxy = dynamic_cast<GPeripheralProxy*>(composite->link(0));
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(composite->link(1), filter);
    EXPECT_TRUE(proxy->isLoaded());
    EXPECT_TRUE(proxy->library().isLoaded());
    EXPECT_EQ(proxy->dependents(), std::vector<GPeripheral*> {composite.get()});

    (void)send(*composite, ClassID::GPageStart);
    (void)send(*composite, ClassID::GDocumentEnd);
    // The document end reaches the add-on before it is destroyed. The proxy has left the chain by
    // now, so the pointer to it is no longer used.
    EXPECT_EQ(
        events(), (std::vector<std::string> {"create", "document-start", "page-start", "document-end", "destroy"}));
    EXPECT_EQ(composite->entries(), 1u);
    EXPECT_EQ(composite->link(0), filter);
    EXPECT_EQ(composite->activeList().entries(), 0u);
    EXPECT_EQ(log, (std::vector<std::string> {"filter 705", "filter 709", "filter 706"}));
}

TEST_F(AddOnTest, AnErrorFromTheAddOnStopsThePassAndAnAbortStillUnloadsIt)
{
    std::vector<std::string> log;
    MHandle<GPeripheralComposite> composite = withAddOns({"kvtestaddon"}, GPeripheralProxy::eKind_Generic);
    composite->insert(new LoggingLink("filter", &log));
    setenv("KV_TEST_ADDON_STATUS", "42", 1);

    (void)send(*composite, ClassID::GDocumentStart);
    EXPECT_EQ(errorCodeOf(send(*composite, ClassID::GPageStart).get()), 42);
    // The filter saw the document start but not the page start, because the add-on ahead of it
    // answered 42.
    EXPECT_EQ(log, (std::vector<std::string> {"filter 705"}));

    (void)send(*composite, ClassID::GJobAbort);
    EXPECT_EQ(composite->entries(), 1u);
    EXPECT_EQ(events().back(), "destroy");
}

TEST_F(AddOnTest, LibrariesThatCannotServeAreLeftOut)
{
    // A name with a directory part, a missing library, and a library that
    // lacks the destroy entry of its kind: no proxy, and no create call.
    for (const char* name : {"../kvtestaddon", "/tmp/libkvtestaddon.so", "kvnosuchaddon"}) {
        SCOPED_TRACE(name);
        MHandle<GPeripheralComposite> composite = withAddOns({name}, GPeripheralProxy::eKind_Generic);
        (void)send(*composite, ClassID::GDocumentStart);
        EXPECT_EQ(composite->entries(), 0u);
    }
    MHandle<GPeripheralComposite> composite = withAddOns({"kvtestaddon"}, GPeripheralProxy::eKind_PclXl);
    (void)send(*composite, ClassID::GDocumentStart);
    EXPECT_EQ(composite->entries(), 0u);
    // No file or an empty one: create was not called for any of the four.
    EXPECT_TRUE(events().empty());

    // Add-ons switched off: the list is not read.
    MHandle<GPeripheralComposite> off = withAddOns({"kvtestaddon"}, GPeripheralProxy::eKind_Generic);
    off->setAddOnSettings(eAttr_AddOnList, GPeripheralProxy::eKind_Generic, GPeripheral::eAddOnMode_Off);
    (void)send(*off, ClassID::GDocumentStart);
    EXPECT_EQ(off->entries(), 0u);
}

TEST_F(AddOnTest, LoadModeZeroMakesAndDestroysTheAddOnAroundEachCommand)
{
    RWWString path;
    ASSERT_TRUE(GPeripheralProxy::addOnPath("kvtestaddon", path));
    // Load mode 0 leaves the library unloaded after construction; each command loads it, makes the
    // add-on, passes the command on, destroys the add-on and unloads again.
    MHandle<GPeripheralProxy> proxy(new GPeripheralProxy(path, GPeripheralProxy::eKind_Generic, 0));
    EXPECT_FALSE(proxy->isLoaded());
    (void)send(*proxy, ClassID::GPageStart);
    (void)send(*proxy, ClassID::GPageStart);
    EXPECT_EQ(
        events(), (std::vector<std::string> {"create", "page-start", "destroy", "create", "page-start", "destroy"}));
    EXPECT_FALSE(proxy->library().isLoaded());
}

TEST_F(AddOnTest, RestoringAProxyLoadsAndCallsNothing)
{
    RWWString path;
    ASSERT_TRUE(GPeripheralProxy::addOnPath("kvtestaddon", path));
    std::string bytes;
    {
        MHandle<GPeripheralProxy> proxy(
            new GPeripheralProxy(path, GPeripheralProxy::eKind_Generic, GPeripheral::eAddOnMode_Keep));
        ASSERT_TRUE(proxy->isLoaded());
        // Saved while the add-on is loaded; the end of the block then destroys the proxy, which
        // accounts for the destroy event.
        bytes = kv::test::FileForm().save(proxy.get());
    }
    EXPECT_EQ(events(), (std::vector<std::string> {"create", "destroy"}));
    std::string reason;
    std::unique_ptr<GPeripheralProxy> back = kv::test::FileForm().restore<GPeripheralProxy>(bytes, &reason);
    ASSERT_NE(back, nullptr) << reason;
    EXPECT_FALSE(back->isLoaded());
    EXPECT_FALSE(back->library().isLoaded());
    EXPECT_EQ(back->library().path(), path);
    EXPECT_EQ(back->loadMode(), GPeripheral::eAddOnMode_Keep);
    // Deleting a proxy that never loaded must not call destroy, so the two events stay as they
    // were.
    back.reset();
    EXPECT_EQ(events(), (std::vector<std::string> {"create", "destroy"}));
}

TEST(GPeripheralCompositeTest, ADeepCopyHasItsOwnLinks)
{
    Chain chain;
    std::unique_ptr<MPersistentObject> deep(chain.composite->deepCopy());
    auto* copy = static_cast<GPeripheralComposite*>(deep.get());
    ASSERT_EQ(copy->entries(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_NE(copy->link(i), chain.composite->link(i));
        // The copy has to be registered with each of its links, as their last dependent.
        EXPECT_EQ(copy->link(i)->dependents().back(), copy);
    }
    EXPECT_NE(copy->ownState(), chain.composite->ownState());

    // A new state is searched again for its sub-states.
    GState* graphic = chain.composite->stateComposite(eAttr_GraphicState);
    // Made while the old graphic state still exists, so the new one cannot get the same address
    // and the comparison below tells them apart. The old pointer is compared but not followed, as
    // its state may be gone.
    auto* replacement = new GState(0);
    auto* inside = new GState(eAttr_GraphicState);
    replacement->insert(inside);
    chain.composite->setState(replacement);
    EXPECT_NE(chain.composite->stateComposite(eAttr_GraphicState), graphic);
    EXPECT_EQ(chain.composite->stateComposite(eAttr_GraphicState), inside);
    EXPECT_EQ(chain.composite->ownState(), replacement);
}

TEST(GPeripheralProxyTest, TheKindSelectsTheEntryNames)
{
    // Kinds 0 to 4 have a pair of entry names; 5, 6 and -1 give empty names.
    const struct {
        int32_t kind;
        const char16_t* create;
        const char16_t* destroy;
    } cases[] = {
        {0, u"_C_GENERIC_ADDON", u"_D_GENERIC_ADDON"},
        {1, u"_C_PCLXL_ADDON", u"_D_PCLXL_ADDON"},
        {2, u"_C_PCL_ADDON", u"_D_PCL_ADDON"},
        {3, u"_C_PS_ADDON", u"_D_PS_ADDON"},
        {4, u"_C_PJL_ADDON", u"_D_PJL_ADDON"},
        {5, u"", u""},
        {6, u"", u""},
        {-1, u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The mode is off and the library does not exist, so the names can be read without
        // loading, and createAddOn answers null for each kind.
        GPeripheralProxy proxy(RWWString(u"kvnosuchaddon"), c.kind, GPeripheral::eAddOnMode_Off);
        EXPECT_EQ(proxy.createEntryName(), RWWString(c.create));
        EXPECT_EQ(proxy.destroyEntryName(), RWWString(c.destroy));
        EXPECT_EQ(proxy.createAddOn(), nullptr);
    }
    GPeripheralProxy a(RWWString(u"one"), 0, 2), b(RWWString(u"two"), 0, 2), c(RWWString(u"one"), 0, 2);
    EXPECT_FALSE(a.isEquivalent(&b));
    EXPECT_TRUE(a.isEquivalent(&c));
}

TEST(GPeripheralCompositeTest, SavedAndRestoredWithNameDependentsAndAddOnSettings)
{
    kv::test::FileForm form;
    MHandle<GPeripheralComposite> printer(new GPeripheralComposite(
        RWCString("printer"), nullptr, nullptr, 76, eAttr_AddOnList, GPeripheralProxy::eKind_PclXl, 1));
    auto* filter = new GPeripheralComposite(RWCString("filter"), nullptr, nullptr, 5, 64, 6, 2);
    printer->insert(filter);
    printer->insert(new GPeripheralProxy(RWWString(u"kvnosuchaddon"), GPeripheralProxy::eKind_Pjl, 2));

    const std::string bytes = form.save(printer.get());
    // The size worked out from the tree must agree with the number of bytes written.
    EXPECT_EQ(bytes.size(), size_t(recursiveStoreSize(printer.get())));
    std::string reason;
    std::unique_ptr<GPeripheralComposite> back = form.restore<GPeripheralComposite>(bytes, &reason);
    ASSERT_NE(back, nullptr) << reason;
    MHandle<GPeripheralComposite> held(back.release());
    EXPECT_EQ(held->name(), RWCString("printer"));
    EXPECT_EQ(held->key(), 76);
    EXPECT_EQ(held->addOnKind(), GPeripheralProxy::eKind_PclXl);
    EXPECT_EQ(held->addOnMode(), 1);
    ASSERT_EQ(held->entries(), 2u);
    EXPECT_EQ(held->link(0)->name(), RWCString("filter"));
    // A dependent is stored as a reference within the saved tree, so it comes back as the restored
    // composite, not the one that was saved.
    EXPECT_EQ(held->link(0)->dependents(), std::vector<GPeripheral*> {held.get()});
    auto* proxy = dynamic_cast<GPeripheralProxy*>(held->link(1));
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->library().path(), RWWString(u"kvnosuchaddon"));
    EXPECT_EQ(proxy->createEntryName(), RWWString(u"_C_PJL_ADDON"));
    EXPECT_FALSE(proxy->isLoaded());
    EXPECT_EQ(proxy->dependents(), std::vector<GPeripheral*> {held.get()});
    // Job position and output channel start afresh after a restore.
    EXPECT_EQ(held->jobPosition(), 0);
    EXPECT_EQ(held->outputChannel(), nullptr);
    // Saved again, byte for byte.
    EXPECT_EQ(form.save(held.get()), bytes);

    // Every truncation fails cleanly.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_EQ(form.restore(bytes.substr(0, length)), nullptr) << length;
}

// A composite reads its chain into a scratch composite and takes the links
// from it, so the scratch one is gone before the next link is read. A
// dependent that names it must fail the restore, not reach freed memory.
TEST(GPeripheralCompositeTest, ADependentNamingAnEarlierLinksScratchChainIsRefused)
{
    MHandle<GPeripheralComposite> printer(
        new GPeripheralComposite(RWCString("printer"), nullptr, nullptr, 76, 0, 0, 0));
    printer->insert(new GPeripheralComposite(RWCString("filter"), nullptr, nullptr, 5, 64, 6, 2));
    printer->insert(new GPeripheralProxy(RWWString(u"kvnosuchaddon"), GPeripheralProxy::eKind_Pjl, 2));
    std::ostringstream out;
    {
        // The text form writes references as readable numbers, which lets the test alter one.
        RWpostream stream(out);
        stream << printer.get();
    }
    const std::string text = out.str();

    const auto restore = [](const std::string& bytes, std::string& reason) {
        std::istringstream in(bytes);
        RWpistream stream(in);
        std::unique_ptr<RWCollectable> back(recursiveRestoreFrom(stream));
        reason = stream.failReason();
        return back != nullptr;
    };
    std::string reason;
    // The unaltered text must restore, so that a later failure can come only from the altered
    // reference.
    ASSERT_TRUE(restore(text, reason)) << reason;

    // Objects are numbered in the order their opening braces are written;
    // the filter's chain is the second chain composite in full.
    const std::string chainStart = ":" + std::to_string(ClassID::MPersistentComposite) + "\n\\[";
    const size_t filterChain = text.find(chainStart, text.find(chainStart) + 1);
    ASSERT_NE(filterChain, std::string::npos);
    // Numbers start at 1 and each earlier opening brace takes one: with three braces before the
    // filter's chain, the chain would be object 4.
    int32_t number = 1;
    for (size_t at = text.find("\\["); at < filterChain; at = text.find("\\[", at + 1))
        ++number;
    // The proxy, the last link, names the printer as its one dependent.
    const std::string dependents = ":1\n@1\n";
    // The last match is the proxy's, as it was inserted last; @1 is the printer, the first object
    // written.
    const size_t proxyDependents = text.rfind(dependents);
    ASSERT_NE(proxyDependents, std::string::npos);
    std::string bad = text;
    // The count stays at 1 and only the reference changes, so the stream is still well formed.
    bad.replace(proxyDependents, dependents.size(), ":1\n@" + std::to_string(number) + "\n");

    EXPECT_FALSE(restore(bad, reason));
    EXPECT_EQ(reason, "[REF] Bad persistence reference");
}

TEST(GPeripheralCompositeTest, TheDumperShowsEachDevicesStateDefaultAndConfiguration)
{
    GPeripheralComposite composite;
    composite.setKey(76);
    std::ostringstream out;
    GTreeDumper dumper(&out);
    ASSERT_EQ(DumpTree(&composite, 0, &dumper), 1);
    const std::string text = out.str();
    const auto state = text.find("-State:\n  |  (243) =  (758)");
    const auto defaults = text.find("-Default:\n  |  (243) =  (758)");
    const auto config = text.find("-Config:\n  |  (198) =  (759)");
    EXPECT_NE(state, std::string::npos) << text;
    EXPECT_LT(state, defaults);
    EXPECT_LT(defaults, config);
    EXPECT_NE(text.find("----------\n"), std::string::npos);

    // With 0 as its second argument the dumper leaves the state block out of the tree.
    std::ostringstream plain;
    GTreeDumper treeOnly(&plain, 0);
    ASSERT_EQ(DumpTree(&composite, 0, &treeOnly), 1);
    EXPECT_EQ(plain.str().find("-State:"), std::string::npos);
}

}  // namespace
