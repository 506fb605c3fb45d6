/*
 * Compares driver-server keys by their names. Both tests cast the other key first, so a key of
 * another class or one with a different name answers 0.
 */
#include "engine/host/HostServerKey.h"

namespace kv::host {

int HostServerKey::matches(const GServerKey& other) const
{
    const auto* that = dynamic_cast<const HostServerKey*>(&other);
    return that && that->m_printerName.str() == m_printerName.str() && that->m_driverName.str() == m_driverName.str() &&
            that->m_portName.str() == m_portName.str()
        ? 1
        : 0;
}

int HostServerKey::sameDriver(const GServerKey& other) const
{
    const auto* that = dynamic_cast<const HostServerKey*>(&other);
    return that && that->m_driverName.str() == m_driverName.str() ? 1 : 0;
}

}  // namespace kv::host
