#pragma once
// Maps a C++ record (QOR_FIELDS, QOR_CLASS_NAME, QOR_LOCAL_DATA) to an NrbfRecord and back. Fields
// may be bool, the integer types of 8 to 64 bits, float, double, std::string,
// std::optional<std::string> (a null text) and std::vector of those; anything else does not
// compile. Reading matches members by name; a member the stream lacks is an NrbfError, members
// the record lacks are ignored; integers read into any integer field they fit. Stateless.
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "libbase/LocalDataTypeName.h"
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

    template <LocalRecord T>
    static NrbfRecord ToRecord(const T& v) {
        NrbfRecord r;
        r.className = DataTypeName<T>::Full();
        r.libraryName = LibraryName(DataTypeName<T>::Assembly());
        Engine::ForEachField(
            v, [&](const char* name, const auto& m) { r.members.emplace_back(name, Encode(m)); });
        return r;
    }

    // Whether the stream's root record is a T (class full name and library's simple name).
    template <LocalRecord T>
    static bool IsRecordOf(const NrbfRecord& r) {
        std::string library = r.libraryName.substr(0, r.libraryName.find(','));
        return r.className == DataTypeName<T>::Full() && library == DataTypeName<T>::Assembly();
    }

    template <LocalRecord T>
    static void FromRecord(const NrbfRecord& r, T& v) {
        Engine::ForEachField(v, [&](const char* name, auto& m) {
            const NrbfValue* found = nullptr;
            for (const auto& [n, value] : r.members)
                if (n == name) found = &value;
            if (!found) throw NrbfError(std::string("member ") + name + " is not in the stream");
            try {
                Decode(*found, m);
            } catch (const NrbfError& e) {
                throw NrbfError(std::string(name) + ": " + e.what());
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
            if (s.type == P::Double) return static_cast<X>(std::bit_cast<double>(s.bits));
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
                             std::is_same_v<M, std::vector<typename M::value_type>>) {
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
