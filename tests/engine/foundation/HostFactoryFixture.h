#pragma once
#include "engine/host/HostOSFactory.h"
#include "engine/host/HostPrinterContext.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

namespace kv::test {

// A private state root with the host's platform services active and a
// printer context to pass them.
class HostFactoryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_factory = new kv::host::HostOSFactory;
        ASSERT_TRUE(GOSFactory::install(m_factory));
    }
    void TearDown() override { delete m_factory; }

    GOSFactory& factory() { return *m_factory; }

    TempStateRoot m_root;
    kv::host::HostPrinterContext m_printer {u"KV Test Printer"};

private:
    kv::host::HostOSFactory* m_factory = nullptr;
};

}  // namespace kv::test
