#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class MPersistentObject;

// An attribute as it was before a change, and the keys of the composites to
// descend into from the settings root to find it again (empty for an
// attribute written without descending).
class GSavedAttribute {
public:
    // Takes a deep copy of `attribute`.
    GSavedAttribute(const MPersistentObject& attribute, std::vector<int32_t> path);
    ~GSavedAttribute();
    GSavedAttribute(const GSavedAttribute&) = delete;
    GSavedAttribute& operator=(const GSavedAttribute&) = delete;

    int32_t key() const;
    const MPersistentObject* attribute() const { return m_attribute.get(); }
    // Hands the copy over; the record keeps none afterwards.
    [[nodiscard]] MPersistentObject* takeAttribute() { return m_attribute.release(); }
    const std::vector<int32_t>& path() const { return m_path; }
    // Both paths empty, or both non-empty with the same length and the same
    // first key.
    bool pathMatches(const std::vector<int32_t>& other) const;

private:
    struct Release {
        void operator()(MPersistentObject* object) const;
    };
    std::unique_ptr<MPersistentObject, Release> m_attribute;
    int32_t m_key;
    std::vector<int32_t> m_path;
};
