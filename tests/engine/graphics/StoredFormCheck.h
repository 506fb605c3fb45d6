#pragma once
#include "engine/foundation/MPersistentObject.h"
#include "tests/engine/attributes/AttributeTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::test {

// An object saved alone to a file is the marker, its class ID and `body`;
// its binaryStoreSize is the body's size; it reads back as an equivalent
// object of the same class that saves the same bytes again.
inline void expectStoredForm(
    FileForm& form, const MPersistentObject& stored, uint16_t classID, const std::string& body, const char* name)
{
    SCOPED_TRACE(name);
    const std::string bytes = form.save(&stored);
    EXPECT_EQ(hex(bytes), hex(kFileMarker + object(classID, body)));
    EXPECT_EQ(stored.binaryStoreSize(), body.size());
    const auto back = form.restore<MPersistentObject>(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->isA(), classID);
    EXPECT_TRUE(back->isEquivalent(&stored));
    EXPECT_EQ(form.save(back.get()), bytes);
}

}  // namespace kv::test
