/*
 * Registers the metrics class and instantiates its persistence base, which the header declares
 * extern.
 */
#include "engine/host/HostFontMetrics.h"

#include "engine/foundation/MClassRegistration.h"

namespace kv::host {

KV_REGISTER_CLASS(HostFontMetrics);

}  // namespace kv::host

template class MPersistentClass<kv::host::HostFontMetrics, GFontMetrics, ClassID::HostFontMetrics>;
