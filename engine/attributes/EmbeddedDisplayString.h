#pragma once
#include "engine/attributes/GDisplayString.h"
#include "platform/rw/RWPersistence.h"

#include <memory>
#include <string>

// Reads a display string that its owner stores as a complete object. Null,
// with the stream failed, when the stream has failed or holds anything else;
// `owner` names the owner in the failure's reason.
template <class Source>
std::unique_ptr<GDisplayString> restoreEmbeddedDisplayString(Source& source, const char* owner)
{
    const auto isDisplayString = [](const RWCollectable& object) {
        return dynamic_cast<const GDisplayString*>(&object) != nullptr;
    };
    std::unique_ptr<RWCollectable> restored(tryRecursiveRestore(source, isDisplayString, eRestoreUse_Owned));
    if (!source.good()) return nullptr;
    if (restored == nullptr) {
        source.setFail(std::string(owner) + " without its display string");
        return nullptr;
    }
    return std::unique_ptr<GDisplayString>(static_cast<GDisplayString*>(restored.release()));
}
