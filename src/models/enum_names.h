#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tesra::models {

// The stored names of an enumeration, indexed by value in declared order, plus its type name for the
// diagnostic text form ("Kind.photo").
template <typename E, std::size_t N>
struct EnumNames {
    QStringView typeName;
    std::array<QStringView, N> names;

    [[nodiscard]] QString nameOf(E value) const { return names.at(std::size_t(value)).toString(); }
    [[nodiscard]] std::optional<E> valueOf(QStringView name) const {
        for (std::size_t i = 0; i < N; ++i)
            if (names[i] == name) return E(i);
        return std::nullopt;
    }
    [[nodiscard]] QString debugTextOf(E value) const { return typeName.toString() + u'.' + nameOf(value); }
};

} // namespace tesra::models
