/*
 * Defines the virtual destructor that lets an iterator be deleted through MIterator.
 */
#include "engine/foundation/MIterator.h"

MIterator::~MIterator() = default;
