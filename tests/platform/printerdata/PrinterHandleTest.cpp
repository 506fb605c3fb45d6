/*
 * Registers two distinct addresses as printer handles, the second with a third argument of false,
 * and checks that the name and the right to write belong to each handle separately and go when it
 * is unregistered.
 */
#include "platform/printerdata/PrinterHandle.h"

#include <gtest/gtest.h>

namespace {

using kv::platform::printerNameOf;

TEST(PrinterHandleTest, RegisteredHandleNamesItsPrinterUntilUnregistered)
{
    int a = 0, b = 0;
    HANDLE first = &a, second = &b;
    kv::platform::registerPrinterHandle(first, "KV Color 1200");
    kv::platform::registerPrinterHandle(second, "\\\\server\\Office", false);
    EXPECT_EQ(printerNameOf(first), "KV Color 1200");
    EXPECT_TRUE(kv::platform::printerHandleMayWrite(first));
    EXPECT_FALSE(kv::platform::printerHandleMayWrite(second));
    EXPECT_EQ(printerNameOf(second), "\\\\server\\Office");

    // The second handle's name must outlive the first one's removal.
    kv::platform::unregisterPrinterHandle(first);
    EXPECT_EQ(printerNameOf(first), std::nullopt);
    EXPECT_FALSE(kv::platform::printerHandleMayWrite(first));
    EXPECT_EQ(printerNameOf(second), "\\\\server\\Office");
    kv::platform::unregisterPrinterHandle(second);
    EXPECT_EQ(printerNameOf(nullptr), std::nullopt);
}

}  // namespace
