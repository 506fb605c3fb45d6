#pragma once
#include "platform/rw/RWvostream.h"

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// A virtual output stream that prints what an object saves instead of
// encoding it: one line per object, indented by depth, with its class ID and
// name, object number, root part (key, serial number, version) and fields.
// A nested object stands as {#n} among its parent's fields, a reference as @n.
class DumpStream final : public RWvostream {
public:
    DumpStream();
    ~DumpStream() override;

    void putChar(char c) override;
    void put(int16_t value) override;
    void put(uint16_t value) override;
    void put(int32_t value) override;
    void put(uint32_t value) override;
    void putBytes(const char* data, size_t n) override;
    void putString(const char* data, size_t n) override;
    void putWide(const char16_t* data, size_t n) override;
    void putObjectStart(uint16_t classID) override;
    void putObjectEnd() override;
    void putReference(int32_t number) override;

    // Names the key of an object of class `classID`; null shows the number
    // alone.
    using KeyNamer = const char* (*)(uint16_t classID, int32_t key);
    void setKeyNamer(KeyNamer namer) { m_keyNamer = namer; }

    // Prints every object saved so far.
    void print(std::ostream& out) const;

private:
    struct Node {
        uint16_t classID;
        int32_t number;
        std::vector<std::string> fields;
        std::vector<std::unique_ptr<Node>> children;
    };
    void addField(std::string text);
    void printNode(std::ostream& out, const Node& node, int depth) const;
    // The key field, followed by its name when the namer knows one.
    std::string keyText(const Node& node) const;

    std::ostringstream m_sink;
    std::vector<std::unique_ptr<Node>> m_roots;
    std::vector<Node*> m_open;
    int32_t m_nextNumber = 1;
    KeyNamer m_keyNamer = nullptr;
};
