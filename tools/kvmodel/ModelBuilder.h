#pragma once
#include "tools/kvmodel/ModelParser.h"

#include <memory>
#include <string>

class MPersistentComposite;

namespace kvmodel {

// Builds the driver's stored object from a parsed model description: a
// composite (key 0) holding, in this order, the device model (key 353, a
// peripheral composite whose one link is the printer, key 76, with the PJL
// writer, key 106, and the generator, key 101, as its links), the resource
// mappings (191), the tray mappings (84) and, when described, the custom
// form mappings (194). Throws Error naming the file and line of the first
// mistake. Serial numbers start at 1 for every build, so the stored bytes
// depend on the description alone.
std::unique_ptr<MPersistentComposite> buildModel(const ModelFile& model);

// The object as the driver server reads it: one object in the binary stream
// kind. Empty when the stream fails.
std::string storedBytes(const MPersistentComposite& root);

}  // namespace kvmodel
