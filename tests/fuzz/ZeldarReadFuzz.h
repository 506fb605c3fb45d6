#pragma once
#include <cstddef>
#include <cstdint>

// Takes arbitrary bytes as the printer data the Zeldar agent answered
// (records of a value's name, its type and its bytes, any type and length
// under any name the query reads) and runs the query's read pass over a
// configuration with every handler's attribute. The pass must end with one
// of its statuses and leave every range value within its range.
void fuzzZeldarRead(const uint8_t* data, size_t size);
