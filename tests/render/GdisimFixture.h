#pragma once
#include "platform/gdi/EngineControl.h"
#include "platform/spooler/SpoolerFaults.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kv::test {

// Runs gdisim in process against the driver of the driver folder, with the
// simulated engine and the spooler's planted faults cleared before and after
// each test.
class GdisimFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driver is found in the driver folder, as the engine finds it.
        ::setenv("KV_HOST_DRIVER_DIR", KV_RENDER_DRIVER_DIR, 1);
        kv::gdi::EngineControl::reset();
        kv::platform::SpoolerFaults::clear();
    }
    void TearDown() override
    {
        ::unsetenv("KV_HOST_DRIVER_DIR");
        kv::gdi::EngineControl::reset();
        kv::platform::SpoolerFaults::clear();
    }
};

}  // namespace kv::test
