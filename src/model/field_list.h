// How a record lists its fields: every record of the result model has a
// static `fields()` that returns a tuple of `Field`s, one per data member in
// declaration order. The JSON writer and the Python getters are generated
// from these lists, so a field added to a record and its list appears in both
// outputs with the same name, in the same place.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

namespace vossik {

// One field: the name callers see (JSON key and Python attribute) and the
// member that holds the value.
template <class Record, class Value>
struct Field {
    using record_type = Record;
    using value_type = Value;

    // Only string literals: the name must stay null-terminated for Python.
    template <std::size_t N>
    consteval Field(const char (&literal)[N], Value Record::*held_in) : name(literal, N - 1), member(held_in) {}

    std::string_view name;
    Value Record::*member;
};

// A record of the result model: one with a field list.
template <class Record>
concept ListsFields = requires { Record::fields(); };

template <ListsFields Record>
inline constexpr std::size_t field_count = std::tuple_size_v<decltype(Record::fields())>;

// Calls `visit(field)` for each field of `Record`, in order.
template <ListsFields Record, class Visit>
constexpr void for_each_field(Visit&& visit) {
    std::apply([&](const auto&... field) { (visit(field), ...); }, Record::fields());
}

namespace field_list_detail {

// Stands in for any member's initial value, so that the number of values a
// record's aggregate initialisation accepts is its number of members.
struct AnyValue {
    template <class T>
    operator T() const;  // only named in unevaluated checks
};

template <class Record, std::size_t N>
inline constexpr bool initializable_from = []<std::size_t... I>(std::index_sequence<I...>) {
    return requires { Record{(static_cast<void>(I), AnyValue{})...}; };
}(std::make_index_sequence<N>{});

// Members of one object are laid out in declaration order, so comparing their
// addresses in a default-made record tells their order.
template <class Record>
consteval bool in_declaration_order() {
    Record record{};
    bool ordered = true;
    const void* previous = nullptr;
    for_each_field<Record>([&](const auto& field) {
        const void* address = &(record.*field.member);
        if (previous != nullptr && !(previous < address)) ordered = false;
        previous = address;
    });
    return ordered;
}

}  // namespace field_list_detail

// The list holds every member of the record exactly once, in declaration
// order: as many fields as the record has members, each after the one before.
template <ListsFields Record>
consteval bool lists_every_member_in_order() {
    using namespace field_list_detail;
    return initializable_from<Record, field_count<Record>> && !initializable_from<Record, field_count<Record> + 1> &&
           in_declaration_order<Record>();
}

}  // namespace vossik
