#pragma once

namespace tesra::meta {

namespace detail {
// Converts to any member type, so an aggregate takes as many of these as it has members. By reference: a conversion
// by value to a member that is itself an aggregate would let its members take initialisers of their own.
struct AnyMember {
    template <typename T>
    operator T&() const; // only ever named in unevaluated braces
};
} // namespace detail

// The number of members of an aggregate: the most initialisers it takes. Lets a table that must name every member
// of a record fail to compile when the record gains one, instead of dropping the new member unnoticed.
template <typename T, typename... Members>
consteval int memberCount(Members... members) {
    if constexpr (requires { T{members..., detail::AnyMember{}}; })
        return memberCount<T>(members..., detail::AnyMember{});
    else
        return int(sizeof...(Members));
}

} // namespace tesra::meta
