/*
 * Splits a list under a count limit, checks that the items rebuild the start of the list, then
 * sends each item through an encoded driver query record and back.
 */
#include "tests/fuzz/CommaListFuzz.h"

#include "setup/BridgeRecords.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kv::fuzz {

void fuzzCommaList(const uint8_t* data, size_t size)
{
    if (size == 0) return;
    size_t count = data[0];
    std::string list(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> items = kv::setup::SplitCommaList(list, count);
    if (items.size() > count) std::abort();
    std::string joined;
    for (const std::string& item : items) {
        if (item.find(',') != std::string::npos) std::abort();
        joined += item + ",";
    }
    // For "a,b,c" and a count of 5 the items are "a" and "b", and the joined "a,b," must begin the
    // list.
    if (list.compare(0, joined.size(), joined) != 0) std::abort();

    for (const std::string& item : items) {
        kv::setup::DriverQuery query;
        query.textA = item;
        query.textB = item;
        query.version = kv::setup::VersionFromText(item.c_str());
        kv::setup::DriverQueryRecord record = kv::setup::EncodeDriverQuery(query);
        kv::setup::DriverQuery back = kv::setup::DecodeDriverQuery(record.data());
        // The expected text stops at the first zero byte, then at the field size less its
        // terminator.
        std::string expectedA = item.substr(0, std::strlen(item.c_str())).substr(0, kv::setup::kQueryTextASize - 1);
        std::string expectedB = item.substr(0, std::strlen(item.c_str())).substr(0, kv::setup::kQueryTextBSize - 1);
        if (back.textA != expectedA || back.textB != expectedB) std::abort();
        if (std::memcmp(&back.version, &query.version, sizeof back.version) != 0) std::abort();
        // The last byte of both text fields must be zero, even for an item that fills them.
        if (record[6 + kv::setup::kQueryTextASize - 1] != 0 || record[262 + kv::setup::kQueryTextBSize - 1] != 0)
            std::abort();
    }
}

}  // namespace kv::fuzz
