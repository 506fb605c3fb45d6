#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWCString.h"

#include <cstdint>
#include <vector>

// Packing of a version word: major << 16 | minor.
extern "C" {
void SetMajorVersion(uint32_t* word, uint16_t major);
void SetMinorVersion(uint32_t* word, uint16_t minor);
uint16_t MajorVersion(uint32_t word);
uint16_t MinorVersion(uint32_t word);
}

// A version stamp of two packed major/minor words with a list of strings; it
// only exists as stored data.
class GPMDVersionInfo : public MPersistentClass<GPMDVersionInfo, MPersistentObject, ClassID::GPMDVersionInfo> {
public:
    GPMDVersionInfo() = default;
    GPMDVersionInfo(uint32_t firstWord, uint32_t secondWord, uint16_t value, const int32_t& key);
    GPMDVersionInfo(const GPMDVersionInfo& other) = default;
    GPMDVersionInfo& operator=(const GPMDVersionInfo& other);

    bool isEquivalent(const MPersistentObject* other) const override;

    // Each increment answers the old half. A minor of 0xFFFF stays; a major
    // increment resets the minor to 0 and leaves a major of 0xFFFF alone.
    uint16_t incrementFirstMinor() { return incrementMinor(m_firstWord); }
    uint16_t incrementFirstMajor() { return incrementMajor(m_firstWord); }
    uint16_t incrementSecondMinor() { return incrementMinor(m_secondWord); }
    uint16_t incrementSecondMajor() { return incrementMajor(m_secondWord); }

    uint32_t firstWord() const { return m_firstWord; }
    uint32_t secondWord() const { return m_secondWord; }
    uint16_t value() const { return m_value; }
    int32_t firstNumber() const { return m_firstNumber; }
    int32_t secondNumber() const { return m_secondNumber; }
    void setFirstNumber(int32_t number) { m_firstNumber = number; }
    void setSecondNumber(int32_t number) { m_secondNumber = number; }
    void addString(const RWCString& text) { m_strings.push_back(text); }
    void clearStrings() { m_strings.clear(); }
    const std::vector<RWCString>& strings() const { return m_strings; }

    static uint32_t version() { return 1; }

private:
    static uint16_t incrementMinor(uint32_t& word);
    static uint16_t incrementMajor(uint32_t& word);
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    uint32_t m_firstWord = 0;
    uint32_t m_secondWord = 0;
    uint16_t m_value = 1;
    int32_t m_firstNumber = 0;
    int32_t m_secondNumber = 0;
    std::vector<RWCString> m_strings;
};

extern template class MPersistentClass<GPMDVersionInfo, MPersistentObject, ClassID::GPMDVersionInfo>;
