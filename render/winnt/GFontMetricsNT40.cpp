/*
 * Registers the metrics class for persistence and gives it a stream form of one version number,
 * written as 1 and read back without being examined.
 */
#include "render/winnt/GFontMetricsNT40.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GFontMetricsNT40);

template <class Sink>
void GFontMetricsNT40::saveFields(Sink& sink) const
{
    sink << uint32_t {1};
}

template <class Source>
void GFontMetricsNT40::restoreFields(Source& source)
{
    uint32_t version = 0;
    source >> version;
}

template class MPersistentClass<GFontMetricsNT40, GFontMetrics, ClassIDNT::GFontMetricsNT40>;
