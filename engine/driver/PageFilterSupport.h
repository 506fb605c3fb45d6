#pragma once
#include "engine/graphics/GTransformAttribute.h"

#include <cstdint>
#include <optional>

class GCommand;
class GMedia;
class MPersistentObject;

// What the page filters share: reading their settings, the identity
// transform and the in-place combination of a command's transform with a
// filter's.
namespace PageFilter {

// Rotation 0, origin (0, 0), scale (1, 1).
GTransformAttribute identity();

// The 16-bit number under `key` in `tree` (a value, range or choice entry);
// none when absent or of another kind.
std::optional<int16_t> number(const MPersistentObject* tree, int32_t key);
// The medium under `key` in `tree`, or null; the tree keeps it.
GMedia* media(const MPersistentObject* tree, int32_t key);
// The transform attribute of `state`, or null; the state keeps it.
GTransformAttribute* transformOf(const MPersistentObject* state);

// Which side of the command's own transform the filter's goes.
enum class Side {
    eOutside,
    eInside
};

// Replaces the values of the transform in the command's state, when there is
// one, by the combination with `filter`: outside, the filter's transform is
// the outer one (it moves the page as placed); inside, the inner one (it
// scales about the page's own origin). A command without a state or a state
// without a transform is left alone.
void combineTransform(GCommand& command, const GTransformAttribute& filter, Side side);

// Puts a copy of `transform` under the key of the transform already in
// `state` (or key 0) in its place.
void replaceTransform(MPersistentObject& state, const GTransformAttribute& transform);

}  // namespace PageFilter
