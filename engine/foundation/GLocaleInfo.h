/*
 * Keeps regional settings in two arrays indexed by private enums, with a named getter and setter
 * over each slot. The enum order ties everything together: it is the index, the order of the
 * default tables and the order in the stored data. Callers see only the named accessors, so a
 * slot's position matters to storage and defaults but not to them.
 */
#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWCString.h"

#include <array>
#include <cstdint>

// A snapshot of the user's regional settings: eleven numbers and twelve
// strings, United States by default. Stored in the order of the getters.
class GLocaleInfo : public MPersistentClass<GLocaleInfo, MPersistentObject, ClassID::GLocaleInfo> {
public:
    // Delegates to the keyed constructor with key 0.
    GLocaleInfo();
    // The key goes to the base class and has no influence on the settings, which start from the
    // default tables.
    explicit GLocaleInfo(const int32_t& key);
    GLocaleInfo(const GLocaleInfo& other) = default;
    GLocaleInfo& operator=(const GLocaleInfo& other) = default;

    // Same class and key, and every number and string equal.
    bool isEquivalent(const MPersistentObject* other) const override;

    // The number getters return the slot as it stands, whether it came from the defaults, a setter
    // or restored data; no range is checked on any of these ways.
    int32_t countryCode() const { return m_numbers[eNumber_CountryCode]; }
    int32_t currencyDigits() const { return m_numbers[eNumber_CurrencyDigits]; }
    int32_t currencyFormat() const { return m_numbers[eNumber_CurrencyFormat]; }
    int32_t dateOrder() const { return m_numbers[eNumber_DateOrder]; }
    int32_t digits() const { return m_numbers[eNumber_Digits]; }
    int32_t leadingZero() const { return m_numbers[eNumber_LeadingZero]; }
    int32_t measure() const { return m_numbers[eNumber_Measure]; }
    int32_t negativeCurrency() const { return m_numbers[eNumber_NegativeCurrency]; }
    int32_t timeFormat() const { return m_numbers[eNumber_TimeFormat]; }
    int32_t timeLeadingZero() const { return m_numbers[eNumber_TimeLeadingZero]; }
    // The default is 409, written in decimal.
    int32_t locale() const { return m_numbers[eNumber_Locale]; }
    // The string getters return references into this object, so they last no longer than it does
    // and show later changes made by a setter or a restore.
    const RWCString& amString() const { return m_strings[eString_AM]; }
    const RWCString& pmString() const { return m_strings[eString_PM]; }
    const RWCString& countryName() const { return m_strings[eString_CountryName]; }
    const RWCString& currencySymbol() const { return m_strings[eString_CurrencySymbol]; }
    const RWCString& dateSeparator() const { return m_strings[eString_DateSeparator]; }
    const RWCString& decimalSeparator() const { return m_strings[eString_DecimalSeparator]; }
    const RWCString& language() const { return m_strings[eString_Language]; }
    const RWCString& listSeparator() const { return m_strings[eString_ListSeparator]; }
    const RWCString& longDateFormat() const { return m_strings[eString_LongDateFormat]; }
    const RWCString& shortDateFormat() const { return m_strings[eString_ShortDateFormat]; }
    const RWCString& thousandSeparator() const { return m_strings[eString_ThousandSeparator]; }
    const RWCString& timeSeparator() const { return m_strings[eString_TimeSeparator]; }

    // The setters store the value unchecked and touch no other slot: a new country code, for
    // instance, leaves the country name and currency as they were.
    void setCountryCode(int32_t value) { m_numbers[eNumber_CountryCode] = value; }
    void setCurrencyDigits(int32_t value) { m_numbers[eNumber_CurrencyDigits] = value; }
    void setCurrencyFormat(int32_t value) { m_numbers[eNumber_CurrencyFormat] = value; }
    void setDateOrder(int32_t value) { m_numbers[eNumber_DateOrder] = value; }
    void setDigits(int32_t value) { m_numbers[eNumber_Digits] = value; }
    void setLeadingZero(int32_t value) { m_numbers[eNumber_LeadingZero] = value; }
    void setMeasure(int32_t value) { m_numbers[eNumber_Measure] = value; }
    void setNegativeCurrency(int32_t value) { m_numbers[eNumber_NegativeCurrency] = value; }
    void setTimeFormat(int32_t value) { m_numbers[eNumber_TimeFormat] = value; }
    void setTimeLeadingZero(int32_t value) { m_numbers[eNumber_TimeLeadingZero] = value; }
    void setLocale(int32_t value) { m_numbers[eNumber_Locale] = value; }
    void setAMString(const char* text) { m_strings[eString_AM] = text; }
    void setPMString(const char* text) { m_strings[eString_PM] = text; }
    void setCountryName(const char* text) { m_strings[eString_CountryName] = text; }
    void setCurrencySymbol(const char* text) { m_strings[eString_CurrencySymbol] = text; }
    void setDateSeparator(const char* text) { m_strings[eString_DateSeparator] = text; }
    void setDecimalSeparator(const char* text) { m_strings[eString_DecimalSeparator] = text; }
    void setLanguage(const char* text) { m_strings[eString_Language] = text; }
    void setListSeparator(const char* text) { m_strings[eString_ListSeparator] = text; }
    void setLongDateFormat(const char* text) { m_strings[eString_LongDateFormat] = text; }
    void setShortDateFormat(const char* text) { m_strings[eString_ShortDateFormat] = text; }
    void setThousandSeparator(const char* text) { m_strings[eString_ThousandSeparator] = text; }
    void setTimeSeparator(const char* text) { m_strings[eString_TimeSeparator] = text; }

    // Written ahead of the fields by saveFields and dealt with by readVersion on the way back.
    static uint32_t version() { return 1; }

private:
    // Each enumerator is an index into m_numbers and a position in the stored data. Moving one
    // would make older data load into the wrong slots and would also shift the defaults;
    // eNumber_Locale, for example, is 10 and takes the eleventh default.
    enum Number {
        eNumber_CountryCode,
        eNumber_CurrencyDigits,
        eNumber_CurrencyFormat,
        eNumber_DateOrder,
        eNumber_Digits,
        eNumber_LeadingZero,
        eNumber_Measure,
        eNumber_NegativeCurrency,
        eNumber_TimeFormat,
        eNumber_TimeLeadingZero,
        eNumber_Locale,
        // Must stay last, as it sizes the array (11). The default table spells out its own size,
        // so adding a number without extending that table does not compile.
        eNumber_Count
    };
    // The same rule of order holds for the strings, which are stored after all the numbers.
    enum String {
        eString_AM,
        eString_PM,
        eString_CountryName,
        eString_CurrencySymbol,
        eString_DateSeparator,
        eString_DecimalSeparator,
        eString_Language,
        eString_ListSeparator,
        eString_LongDateFormat,
        eString_ShortDateFormat,
        eString_ThousandSeparator,
        eString_TimeSeparator,
        // Must stay last (12). The constructor loops over m_strings.size(), so the default table
        // has to grow along with this enum; the compiler does not check that, and a shorter table
        // would be read past its end.
        eString_Count
    };

    // Lets the base template reach the private save and restore templates.
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    // Replaces all the settings or none: the members are assigned only after every field has been
    // read from a good stream.
    template <class Source>
    void restoreFields(Source& source);

    std::array<int32_t, eNumber_Count> m_numbers;
    std::array<RWCString, eString_Count> m_strings;
};

// Stops other files from instantiating the base themselves, since they cannot see the bodies of
// the two templates above.
extern template class MPersistentClass<GLocaleInfo, MPersistentObject, ClassID::GLocaleInfo>;
