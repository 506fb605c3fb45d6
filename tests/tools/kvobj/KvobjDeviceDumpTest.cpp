#include "tools/kvobj/KvobjCommand.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/device/GPeripheralComposite.h"
#include "engine/device/GPeripheralProxy.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWpostream.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

TEST(KvobjDeviceDumpTest, APeripheralShowsItsStatesConfigurationChainAndSettings)
{
    kv::test::TempStateRoot root;
    MHandle<GPeripheralComposite> printer(
        new GPeripheralComposite(RWCString("printer"), nullptr, nullptr, eAttr_Printer, eAttr_AddOnList, 4, 1));
    printer->setSerialNumber(1);
    printer->insert(new GPeripheralProxy(RWWString(u"kvaddon"), GPeripheralProxy::eKind_Pjl, 2));

    const std::string path = (root.path() / "device.txt").string();
    {
        std::ofstream file(path, std::ios::binary);
        RWpostream stream(file);
        stream << printer.get();
    }
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runKvobj({"dump", path}, out, err), 0) << err.str();
    const std::string text = out.str();
    // The device part: default state, state, configuration, the dependents
    // list, the name and the add-on settings, then the chain and the own
    // state, default state and configuration holders.
    EXPECT_EQ(
        text.rfind("GPeripheralComposite (770) #1 key 76 (eAttr_Printer) serial 1 version 1: 1 1 1 {#2} {#3} {#4} "
                   "':' 0 \"printer\" 64 4 1 1 {#",
            0),
        0u)
        << text;
    EXPECT_NE(text.find("\n  GState (758) #2 key 243 (eAttr_PeripheralState)"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  GConfiguration (759) #4 "), std::string::npos) << text;
    // The proxy names the composite as its dependent and its library by name.
    EXPECT_NE(text.find("GPeripheralProxy (779)"), std::string::npos) << text;
    EXPECT_NE(text.find("':' 1 @1 \"\" 64 6 2 1"), std::string::npos) << text;
    EXPECT_NE(text.find("u\"_C_PJL_ADDON\" u\"_D_PJL_ADDON\" 2 4"), std::string::npos) << text;
    EXPECT_NE(text.find("GDynamicLibrary (780)"), std::string::npos) << text;
    EXPECT_NE(text.find("u\"kvaddon\""), std::string::npos) << text;
}

}  // namespace
