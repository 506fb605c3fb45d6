#pragma once
#include "driverui/GDriverUIOSFactory.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/foundation/GOutputStream.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvostream.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

struct DEVMODEW;

namespace kv::test {

// The library's platform services for the life of a test.
class DevModeServices {
public:
    DevModeServices() : m_factory(GDriverUIOSFactory::install()) { }
    ~DevModeServices() { delete m_factory; }
    DevModeServices(const DevModeServices&) = delete;
    DevModeServices& operator=(const DevModeServices&) = delete;

private:
    TempStateRoot m_root;
    GOSFactory* m_factory;
};

inline DEVMODEW* asDevMode(std::vector<uint8_t>& bytes) { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
inline const DEVMODEW* asDevMode(const std::vector<uint8_t>& bytes)
{
    return reinterpret_cast<const DEVMODEW*>(bytes.data());
}

// The settings tree in the stored object format's portable form, as the
// engine writes it.
inline std::vector<uint8_t> serialisedTree(const GAttributeComposite& tree)
{
    std::vector<uint8_t> block(4096);
    GOutputStream out(block.data(), block.size(), 0);
    *out.stream() << static_cast<const RWCollectable*>(&tree);
    out.stream()->flush();
    block.resize(static_cast<size_t>(out.position()));
    return block;
}

}  // namespace kv::test
