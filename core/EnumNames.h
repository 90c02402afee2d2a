// Name <-> value conversion for enumerations that files store by identifier.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// Primary template: specialised for each named enumeration by ZELK_ENUM_NAMES.
template <typename E> struct TEnumNames;

// Declares the identifier names of enumeration E, in ordinal order.
#define ZELK_ENUM_NAMES(E, ...)                                                                    \
    template <> struct TEnumNames<E> {                                                             \
        static constexpr std::string_view Names[] = {__VA_ARGS__};                                 \
        static constexpr int Count = static_cast<int>(std::size(Names));                           \
    }

// The identifier of an ordinal of E; an empty text for an ordinal that names
// no value. Takes the integer, so an ordinal that no value of E can hold is
// asked about without forming such a value.
template <typename E> std::string EnumOrdinalToName(int ordinal) {
    if (ordinal < 0 || ordinal >= TEnumNames<E>::Count)
        return {};
    return std::string(TEnumNames<E>::Names[ordinal]);
}

// The identifier of a value; an empty text for a value outside the enumeration.
template <typename E> std::string EnumToName(E value) {
    return EnumOrdinalToName<E>(static_cast<int>(value));
}

// The value of an identifier (exact case), or nothing when it names none.
template <typename E> std::optional<E> NameToEnum(std::string_view name) {
    for (int i = 0; i < TEnumNames<E>::Count; ++i)
        if (TEnumNames<E>::Names[i] == name)
            return static_cast<E>(i);
    return std::nullopt;
}

template <typename E> constexpr int EnumCount() {
    return TEnumNames<E>::Count;
}

} // namespace zelk
