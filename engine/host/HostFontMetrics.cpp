#include "engine/host/HostFontMetrics.h"

#include "engine/foundation/MClassRegistration.h"

namespace {

const MClassRegistrationOf<kv::host::HostFontMetrics> kHostFontMetricsRegistration("HostFontMetrics");

}  // namespace

template class MPersistentClass<kv::host::HostFontMetrics, GFontMetrics, ClassID::HostFontMetrics>;
