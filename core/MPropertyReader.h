// Properties readable by name: how an object offers its values to code that
// knows them only by their names (the caption templates name an object's
// class and a property). Option packs, the analysis information and the
// display-matrix model implement it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/EnumNames.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

// One property's value: its text form and what it is, so that a reader can
// compare it as an integer, a number or an enumeration position.
struct TPropertyValue {
    enum TKind { pkInteger, pkFloat, pkBoolean, pkText, pkEnum };

    TKind Kind = pkText;
    // Integers in decimal, numbers in their shortest general form, Booleans
    // "True"/"False", enumerations by their identifier, texts as they are.
    std::string Text;
    // pkEnum: the identifiers of the enumeration in ordinal order.
    std::span<const std::string_view> EnumNames;

    static TPropertyValue FromInteger(std::int64_t value) {
        return {pkInteger, std::to_string(value), {}};
    }
    static TPropertyValue FromFloat(double value) {
        return {pkFloat, FloatToStrShortest(value), {}};
    }
    static TPropertyValue FromBoolean(bool value) {
        return {pkBoolean, value ? "True" : "False", {}};
    }
    static TPropertyValue FromText(std::string value) { return {pkText, std::move(value), {}}; }
    template <typename E> static TPropertyValue FromEnum(E value) {
        return {pkEnum, EnumToName(value),
                std::span<const std::string_view>(TEnumNames<E>::Names, TEnumNames<E>::Count)};
    }

    // The ordinal of an identifier of the property's enumeration (exact
    // case); -1 when it names none or the property is no enumeration.
    std::int32_t EnumPosition(std::string_view name) const {
        for (std::size_t i = 0; i < EnumNames.size(); ++i)
            if (EnumNames[i] == name)
                return static_cast<std::int32_t>(i);
        return -1;
    }
};

class IPropertyReader {
public:
    virtual ~IPropertyReader() = default;
    // The class name that templates use as the namespace, e.g. "TDistPack".
    virtual std::string PropertyClassName() const = 0;
    // The named property (exact case), or nothing when the object has no
    // property of that name. Raises what the property's read raises.
    virtual std::optional<TPropertyValue> ReadProperty(std::string_view name) const = 0;
};

// A table of an object's properties: each name with its read.
template <class T> struct TPropertyEntry {
    std::string_view Name;
    TPropertyValue (*Read)(const T&);
};

// The named property of the object by its table; nothing for other names.
template <class T>
std::optional<TPropertyValue>
ReadPropertyFrom(const T& object, std::span<const TPropertyEntry<T>> table, std::string_view name) {
    for (const TPropertyEntry<T>& entry : table)
        if (entry.Name == name)
            return entry.Read(object);
    return std::nullopt;
}

} // namespace zelk
