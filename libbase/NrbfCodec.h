#pragma once
// Maps a C++ record (QOR_FIELDS, QOR_CLASS_NAME, QOR_LOCAL_DATA) to an NrbfRecord and back. Fields
// may be bool, the integer types of 8 to 64 bits, float, double, std::string,
// std::optional<std::string> (a null text) and std::vector (a List`1) or DataArray (an array) of
// those; anything else does not compile. Members inherited from a base record are named as the
// platform names them (see PrivateMembers in LocalDataTypes.h). Reading matches members by name; a
// member the stream lacks is an NrbfError, members the record lacks are ignored; integers read into
// any integer field they fit; a list or an array in the stream reads into either kind. Stateless.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "libbase/DataArray.h"
#include "libbase/FloatNarrowing.h"
#include "libbase/LocalDataTypeName.h"
#include "libbase/LocalDataTypes.h"
#include "libbase/NrbfError.h"
#include "libbase/NrbfRecord.h"
#include "platform/engine/Record.h"

namespace Qor::LocalData {

class NrbfCodec {
  public:
    // The library name written for a record: "Launch, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null".
    static std::string LibraryName(const std::string& assembly) {
        return assembly + ", Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
    }

    // Members in the platform's order: the record's own and the inherited non-private ones from
    // the record down to its root base, then the inherited private ones ("Base+member"), nearest
    // base first.
    template <LocalRecord T>
    static NrbfRecord ToRecord(const T& v) {
        NrbfRecord r;
        r.className = DataTypeName<T>::Full();
        r.libraryName = LibraryName(DataTypeName<T>::Assembly());
        struct Slot {
            std::string name;
            int level;  // 0 for the record's own members, 1 for its base's, ...
            bool prefixed;
            NrbfValue value;
        };
        std::vector<Slot> slots;
        VisitFields<T>([&](const auto& field, int level, const std::string& prefixed) {
            slots.push_back({prefixed.empty() ? std::string(field.name) : prefixed, level, !prefixed.empty(),
                             Encode(v.*(field.member))});
        });
        int deepest = 0;
        for (const auto& s : slots) deepest = std::max(deepest, s.level);
        for (int pass = 0; pass < 2; ++pass)
            for (int level = 0; level <= deepest; ++level)
                for (auto& s : slots)
                    if (s.level == level && s.prefixed == (pass == 1))
                        r.members.emplace_back(std::move(s.name), std::move(s.value));
        return r;
    }

    // Whether the stream's root record is a T (class full name and library's simple name).
    template <LocalRecord T>
    static bool IsRecordOf(const NrbfRecord& r) {
        std::string library = r.libraryName.substr(0, r.libraryName.find(','));
        return r.className == DataTypeName<T>::Full() && library == DataTypeName<T>::Assembly();
    }

    // An inherited member is found under either name, "Base+member" or "member" (platform versions
    // and other writers differ on members that are not private).
    template <LocalRecord T>
    static void FromRecord(const NrbfRecord& r, T& v) {
        VisitFields<T>([&](const auto& field, int level, const std::string& prefixed) {
            std::string plain = field.name;
            std::string qualified = level > 0 ? InheritedName(field) : std::string();
            const std::string* names[2] = {&plain, &qualified};
            if (!prefixed.empty()) std::swap(names[0], names[1]);
            const NrbfValue* found = nullptr;
            for (const std::string* want : names) {
                if (want->empty()) continue;
                for (const auto& [n, value] : r.members)
                    if (n == *want) {
                        found = &value;
                        break;
                    }
                if (found) break;
            }
            if (!found) throw NrbfError(std::string("member ") + field.name + " is not in the stream");
            try {
                Decode(*found, v.*(field.member));
            } catch (const NrbfError& e) {
                throw NrbfError(std::string(field.name) + ": " + e.what());
            }
        });
    }

    template <class X>
    static constexpr bool IsScalar =
        std::is_arithmetic_v<X> && !std::is_same_v<X, char> && !std::is_same_v<X, wchar_t> &&
        !std::is_same_v<X, char8_t> && !std::is_same_v<X, char16_t> && !std::is_same_v<X, char32_t> &&
        !std::is_same_v<X, long double>;

    template <class X>
    static constexpr NrbfPrimitive PrimitiveOf() {
        if constexpr (std::is_same_v<X, bool>)
            return NrbfPrimitive::Boolean;
        else if constexpr (std::is_same_v<X, float>)
            return NrbfPrimitive::Single;
        else if constexpr (std::is_same_v<X, double>)
            return NrbfPrimitive::Double;
        else if constexpr (std::is_signed_v<X>) {
            if constexpr (sizeof(X) == 1)
                return NrbfPrimitive::SByte;
            else if constexpr (sizeof(X) == 2)
                return NrbfPrimitive::Int16;
            else if constexpr (sizeof(X) == 4)
                return NrbfPrimitive::Int32;
            else
                return NrbfPrimitive::Int64;
        } else {
            if constexpr (sizeof(X) == 1)
                return NrbfPrimitive::Byte;
            else if constexpr (sizeof(X) == 2)
                return NrbfPrimitive::UInt16;
            else if constexpr (sizeof(X) == 4)
                return NrbfPrimitive::UInt32;
            else
                return NrbfPrimitive::UInt64;
        }
    }

    template <class X>
    static std::uint64_t BitsOf(X x) {
        if constexpr (std::is_same_v<X, bool>)
            return x ? 1 : 0;
        else if constexpr (std::is_same_v<X, float>)
            return std::bit_cast<std::uint32_t>(x);
        else if constexpr (std::is_same_v<X, double>)
            return std::bit_cast<std::uint64_t>(x);
        else
            return static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<X>>(x));
    }

    template <class X>
    static X ValueOf(const NrbfScalar& s) {
        using P = NrbfPrimitive;
        if constexpr (std::is_same_v<X, bool>) {
            if (s.type != P::Boolean) throw NrbfError("expected a boolean");
            return s.bits != 0;
        } else if constexpr (std::is_floating_point_v<X>) {
            if (s.type == P::Single)
                return static_cast<X>(std::bit_cast<float>(static_cast<std::uint32_t>(s.bits)));
            if (s.type == P::Double) {
                double d = std::bit_cast<double>(s.bits);
                if constexpr (std::is_same_v<X, float>)
                    return NarrowToFloat(d);
                else
                    return static_cast<X>(d);
            }
            throw NrbfError("expected a floating-point number");
        } else {
            bool isSigned = false;
            int size = 0;
            switch (s.type) {
                case P::SByte:
                    isSigned = true;
                    size = 1;
                    break;
                case P::Int16:
                    isSigned = true;
                    size = 2;
                    break;
                case P::Int32:
                    isSigned = true;
                    size = 4;
                    break;
                case P::Int64:
                    isSigned = true;
                    size = 8;
                    break;
                case P::Byte:
                    size = 1;
                    break;
                case P::UInt16:
                    size = 2;
                    break;
                case P::UInt32:
                    size = 4;
                    break;
                case P::UInt64:
                    size = 8;
                    break;
                default:
                    throw NrbfError("expected an integer");
            }
            if (isSigned) {
                int shift = 64 - 8 * size;
                long long v = static_cast<long long>(s.bits << shift) >> shift;
                if constexpr (std::is_signed_v<X>) {
                    if (v < std::numeric_limits<X>::min() || v > std::numeric_limits<X>::max())
                        throw NrbfError("integer out of range");
                } else {
                    if (v < 0 || static_cast<unsigned long long>(v) > std::numeric_limits<X>::max())
                        throw NrbfError("integer out of range");
                }
                return static_cast<X>(v);
            }
            unsigned long long v = s.bits;
            if (v > static_cast<unsigned long long>(std::numeric_limits<X>::max()))
                throw NrbfError("integer out of range");
            return static_cast<X>(v);
        }
    }

  private:
    template <class X>
    struct IsDataArray : std::false_type {};
    template <class X>
    struct IsDataArray<DataArray<X>> : std::true_type {};

    // The "Base+member" name of a member that a base class declares, or "" when the base is not
    // declared with QOR_CLASS_NAME.
    template <class C, class M>
    static std::string InheritedName(const Engine::Field<C, M>& field) {
        if constexpr (Engine::DeclaredClass<C>)
            return std::string(Engine::ClassName<C>::simple) + "+" + field.name;
        else
            return {};
    }

    // Calls f(field, level, prefixed name) for each field of T in declaration order; level counts
    // the classes between T and the one that declares the field, and the prefixed name is set for
    // a member that a base declares private.
    template <class T, class F>
    static void VisitFields(F&& f) {
        constexpr auto fields = T::QorFields();
        // QOR_FIELDS_DERIVED lists the root base's fields first, each class's as one run.
        int runs = 0;
        const std::type_info* last = nullptr;
        std::apply(
            [&](const auto&... field) {
                auto count = [&]<class C, class M>(const Engine::Field<C, M>&) {
                    if (!last || *last != typeid(C)) {
                        ++runs;
                        last = &typeid(C);
                    }
                };
                (count(field), ...);
            },
            fields);
        int run = 0;
        last = nullptr;
        std::apply(
            [&](const auto&... field) {
                auto visit = [&]<class C, class M>(const Engine::Field<C, M>& fld) {
                    if (!last || *last != typeid(C)) {
                        ++run;
                        last = &typeid(C);
                    }
                    // The last run is T's own, or its direct base's when T adds no fields.
                    int level =
                        std::is_same_v<C, T> ? 0 : std::max(1, runs - run + (HasOwnFields<T>() ? 0 : 1));
                    std::string prefixed;
                    if (level > 0 && PrivateMembers<C>::Has(fld.name)) {
                        prefixed = InheritedName(fld);
                        if (prefixed.empty())
                            throw NrbfError(std::string("private member ") + fld.name +
                                            " of a class without QOR_CLASS_NAME");
                    }
                    f(fld, level, prefixed);
                };
                (visit(field), ...);
            },
            fields);
    }

    template <class T>
    static constexpr bool HasOwnFields() {
        return std::apply(
            [](const auto&... field) {
                return (false || ... ||
                        std::is_same_v<typename FieldClass<std::decay_t<decltype(field)>>::type, T>);
            },
            T::QorFields());
    }
    template <class Fld>
    struct FieldClass;
    template <class C, class M>
    struct FieldClass<Engine::Field<C, M>> {
        using type = C;
    };

    template <class M>
    static NrbfValue Encode(const M& m) {
        NrbfValue v;
        if constexpr (IsScalar<M>) {
            v.kind = NrbfValue::Kind::Primitive;
            v.scalar = {PrimitiveOf<M>(), BitsOf(m)};
        } else if constexpr (std::is_same_v<M, std::string>) {
            v.kind = NrbfValue::Kind::String;
            v.text = m;
        } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
            v.kind = NrbfValue::Kind::String;
            v.isNull = !m;
            if (m) v.text = *m;
        } else if constexpr (IsDataArray<M>::value) {
            v = Encode(static_cast<const std::vector<typename M::value_type>&>(m));
            v.array = true;
        } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
            v.kind = NrbfValue::Kind::StringList;
            v.texts.assign(m.begin(), m.end());
        } else if constexpr (std::is_same_v<M, std::vector<std::optional<std::string>>>) {
            v.kind = NrbfValue::Kind::StringList;
            v.texts = m;
        } else if constexpr (requires { typename M::value_type; } &&
                             std::is_same_v<M, std::vector<typename M::value_type>>) {
            using E = typename M::value_type;
            static_assert(IsScalar<E>,
                          "binary local data files hold lists of numbers, booleans or texts only");
            v.kind = NrbfValue::Kind::PrimitiveList;
            v.element = PrimitiveOf<E>();
            for (auto e : m) v.items.push_back(BitsOf(static_cast<E>(e)));
        } else {
            static_assert(
                sizeof(M) == 0,
                "binary local data files hold records of numbers, booleans, texts and lists of them");
        }
        return v;
    }

    template <class M>
    static void Decode(const NrbfValue& v, M& m) {
        if constexpr (IsScalar<M>) {
            if (v.kind != NrbfValue::Kind::Primitive) throw NrbfError("expected a number or boolean");
            m = ValueOf<M>(v.scalar);
        } else if constexpr (std::is_same_v<M, std::string> ||
                             std::is_same_v<M, std::optional<std::string>>) {
            if (v.kind != NrbfValue::Kind::String) throw NrbfError("expected a text");
            if (v.isNull)
                m = M{};
            else
                m = v.text;
        } else if constexpr (requires { typename M::value_type; } &&
                             (std::is_same_v<M, std::vector<typename M::value_type>> ||
                              IsDataArray<M>::value)) {
            using E = typename M::value_type;
            m.clear();
            if (v.isNull) return;
            if constexpr (std::is_same_v<E, std::string> || std::is_same_v<E, std::optional<std::string>>) {
                if (v.kind != NrbfValue::Kind::StringList) throw NrbfError("expected a list of texts");
                for (const auto& t : v.texts) m.push_back(t ? E(*t) : E{});
            } else {
                static_assert(IsScalar<E>,
                              "binary local data files hold lists of numbers, booleans or texts only");
                if (v.kind != NrbfValue::Kind::PrimitiveList)
                    throw NrbfError("expected a list of numbers or booleans");
                for (auto bits : v.items) m.push_back(ValueOf<E>(NrbfScalar{v.element, bits}));
            }
        } else {
            static_assert(
                sizeof(M) == 0,
                "binary local data files hold records of numbers, booleans, texts and lists of them");
        }
    }
};

}  // namespace Qor::LocalData
