#pragma once
#include "platform/dc/DeviceContext.h"
#include "platform/dc/WinGdi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kv::test {

// Compares a picture with the reference image tests/data/uiplugin/NAME.png:
// the sizes must agree, and at most `share` of the pixels may differ by more
// than 64 in a colour component (text edges fall differently with another
// font rasteriser). The picture is written beside the test as
// uiplugin-NAME-actual.png so that a failure can be looked at.
inline ::testing::AssertionResult looksLikeReference(HBITMAP picture, const std::string& name, double share = 0.03)
{
    if (!picture) return ::testing::AssertionFailure() << "no picture for " << name;
    const std::filesystem::path reference = std::filesystem::path(KV_TEST_DATA) / "uiplugin" / (name + ".png");
    const std::filesystem::path actual = std::filesystem::absolute("uiplugin-" + name + "-actual.png");
    if (!kv::dc::savePng(picture, actual)) return ::testing::AssertionFailure() << "cannot write " << actual;
    HBITMAP expected = kv::dc::loadPng(reference);
    if (!expected)
        return ::testing::AssertionFailure()
            << "no reference image " << reference << "; this run's picture is " << actual;
    const kv::dc::Image want = kv::dc::imageOf(expected);
    DeleteObject(expected);
    const kv::dc::Image got = kv::dc::imageOf(picture);
    if (want.width != got.width || want.height != got.height)
        return ::testing::AssertionFailure()
            << name << " is " << got.width << "x" << got.height << ", its reference " << want.width << "x"
            << want.height << "; compare " << reference << " with " << actual;
    size_t differing = 0;
    for (size_t i = 0; i < want.pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((want.pixels[i] >> shift) & 0xFF) -
                    static_cast<int>((got.pixels[i] >> shift) & 0xFF)) > 64) {
                ++differing;
                break;
            }
    const double found = want.pixels.empty() ? 0.0 : static_cast<double>(differing) / want.pixels.size();
    if (found > share)
        return ::testing::AssertionFailure() << name << ": " << differing << " of " << want.pixels.size()
                                             << " pixels differ; compare " << reference << " with " << actual;
    return ::testing::AssertionSuccess();
}

}  // namespace kv::test
