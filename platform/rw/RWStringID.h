#pragma once
#include <string>

// The name under which a collectable class registers with the factory.
class RWStringID {
public:
    RWStringID() = default;
    RWStringID(const char* name) : m_name(name ? name : "") { }
    RWStringID(std::string name) : m_name(std::move(name)) { }

    const char* data() const { return m_name.c_str(); }
    const std::string& str() const { return m_name; }

    friend bool operator==(const RWStringID&, const RWStringID&) = default;
    friend auto operator<=>(const RWStringID&, const RWStringID&) = default;

private:
    std::string m_name;
};
