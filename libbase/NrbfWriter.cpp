/*
 * Turns one record into a stream in a single forward pass over a byte buffer. Texts are checked
 * first, then come the header, the library, the record's class description and its member values.
 * Lists and arrays are written in the members only as references by id and put in a queue, which
 * is drained after the record; a list object in turn queues its own array. One id counter serves
 * the record, the library, texts, lists and arrays, so the order in which ids are taken must match
 * the order of writing. A refused value throws and the local buffer is dropped, so the caller gets
 * no partial stream.
 */
#include "libbase/NrbfWriter.h"

#include <deque>
#include <map>

#include "libbase/NrbfError.h"
#include "libbase/NrbfRecordType.h"
#include "platform/engine/Utf8.h"

namespace Qor::LocalData {
namespace {

using namespace Nrbf;

class Out {
  public:
    void u8(std::uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
    void i32(std::int32_t v) { le(static_cast<std::uint32_t>(v), 4); }
    // Emits the low n bytes of v, lowest first, whatever the host's byte order: 0x0102 with n = 2
    // gives 02 01. Bits above n bytes are dropped.
    void le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // LengthPrefixedString: the UTF-8 length in 7-bit groups, low group first, then the bytes.
    void lps(const std::string& s) {
        std::uint32_t n = static_cast<std::uint32_t>(s.size());
        // The body runs at least once, so an empty text still gets its single length byte 0. A
        // length of 300 gives AC 02: the low seven bits 2C with the continuation bit set, then 2.
        do {
            std::uint8_t b = n & 0x7F;
            n >>= 7;
            u8(n ? (b | 0x80) : b);
        } while (n);
        bytes_ += s;
    }
    // Moves the buffer out, so this must be the last call on the object.
    std::string take() { return std::move(bytes_); }

  private:
    std::string bytes_;
};

// The size of a primitive this writer writes; time spans, dates and the kinds without a fixed size
// are refused.
int PrimitiveSize(NrbfPrimitive t) {
    // Time spans and dates do have a fixed size of 8, so they are mapped to 0 here to reach the
    // same refusal as the kinds without one.
    int n = t == NrbfPrimitive::TimeSpan || t == NrbfPrimitive::DateTime ? 0 : NrbfPrimitiveSize(t);
    if (n == 0)
        throw NrbfError("primitive type " + std::to_string(static_cast<int>(t)) +
                        " is not written in local data files");
    return n;
}

// The platform's reader refuses a whole stream for one text that is not UTF-8, so such a text is
// refused here, before anything is written (as the JSON form refuses it).
void RefuseIllFormedTexts(const NrbfRecord& record) {
    for (const auto& [name, v] : record.members) {
        // A null text passes without its text field being looked at, since only a null record is
        // written for it.
        bool ok = v.kind != NrbfValue::Kind::String || v.isNull || Engine::Utf8::IsValid(v.text);
        for (const auto& t : v.texts)
            if (t && !Engine::Utf8::IsValid(*t)) ok = false;
        if (!ok) throw NrbfError(name + ": a text that is not valid UTF-8");
    }
}

// The result is both the type name written in the stream and the key under which Write shares
// metadata, so two lists share it exactly when their element types agree.
std::string ListClassName(const NrbfValue& v) {
    std::string element =
        v.kind == NrbfValue::Kind::StringList ? "System.String" : NrbfWriter::SystemTypeName(v.element);
    return std::string("System.Collections.Generic.List`1[[") + element + ", " + NrbfWriter::CoreLibrary() +
           "]]";
}

}  // namespace

const char* NrbfWriter::CoreLibrary() {
    return "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
}

const char* NrbfWriter::SystemTypeName(NrbfPrimitive type) {
    switch (type) {
        case NrbfPrimitive::Boolean:
            return "System.Boolean";
        case NrbfPrimitive::Byte:
            return "System.Byte";
        case NrbfPrimitive::Char:
            return "System.Char";
        case NrbfPrimitive::Decimal:
            return "System.Decimal";
        case NrbfPrimitive::Double:
            return "System.Double";
        case NrbfPrimitive::Int16:
            return "System.Int16";
        case NrbfPrimitive::Int32:
            return "System.Int32";
        case NrbfPrimitive::Int64:
            return "System.Int64";
        case NrbfPrimitive::SByte:
            return "System.SByte";
        case NrbfPrimitive::Single:
            return "System.Single";
        case NrbfPrimitive::TimeSpan:
            return "System.TimeSpan";
        case NrbfPrimitive::DateTime:
            return "System.DateTime";
        case NrbfPrimitive::UInt16:
            return "System.UInt16";
        case NrbfPrimitive::UInt32:
            return "System.UInt32";
        case NrbfPrimitive::UInt64:
            return "System.UInt64";
        case NrbfPrimitive::Null:
            return "System.DBNull";
        case NrbfPrimitive::String:
            return "System.String";
    }
    // Reached only by a number outside the enumeration; the switch has no default, which lets a
    // compiler warn about a missing enumerator.
    return "?";
}

std::string NrbfWriter::Write(const NrbfRecord& record) {
    RefuseIllFormedTexts(record);
    Out o;
    // The record takes 1 and the library 2. With a text member followed by a list member, the text
    // gets 3, the list 4 and the list's array 5.
    std::int32_t nextId = 1;
    const std::int32_t rootId = nextId++;
    o.u8(kHeader);
    o.i32(rootId);
    o.i32(-1);
    o.i32(1);
    o.i32(0);

    const std::int32_t libraryId = nextId++;
    o.u8(kBinaryLibrary);
    o.i32(libraryId);
    o.lps(record.libraryName);

    o.u8(kClassWithMembersAndTypes);
    o.i32(rootId);
    o.lps(record.className);
    o.i32(static_cast<std::int32_t>(record.members.size()));
    for (const auto& [name, v] : record.members) o.lps(name);
    // Names, kinds and extra type details are three separate runs in the format, each in member
    // order, so these loops cannot be merged.
    for (const auto& [name, v] : record.members) {
        switch (v.kind) {
            case NrbfValue::Kind::Primitive:
                o.u8(kPrimitive);
                break;
            case NrbfValue::Kind::String:
                o.u8(kString);
                break;
            case NrbfValue::Kind::StringList:
                o.u8(v.array ? kStringArray : kSystemClass);
                break;
            case NrbfValue::Kind::PrimitiveList:
                o.u8(v.array ? kPrimitiveArray : kSystemClass);
                break;
        }
    }
    for (const auto& [name, v] : record.members) {
        if (v.kind == NrbfValue::Kind::Primitive) {
            // Called only for its exception; the size is not needed until the value is written.
            PrimitiveSize(v.scalar.type);
            o.u8(static_cast<std::uint8_t>(v.scalar.type));
        } else if (v.array) {
            if (v.kind == NrbfValue::Kind::PrimitiveList) {
                PrimitiveSize(v.element);
                o.u8(static_cast<std::uint8_t>(v.element));
            }
        } else if (v.kind != NrbfValue::Kind::String) {
            // The check ignores isNull, because the element type is declared even for a null list.
            if (v.kind == NrbfValue::Kind::PrimitiveList) PrimitiveSize(v.element);
            o.lps(ListClassName(v));
        }
    }
    // Ties the class to the library record written above.
    o.i32(libraryId);

    struct Pending {
        std::int32_t id;
        // Points into the caller's record, which stays unchanged for the whole call.
        const NrbfValue* list;
        bool array;  // an array record (an array member, or a list's _items), else the List object
    };
    std::deque<Pending> queue;
    auto text = [&](const std::optional<std::string>& s) {
        if (!s) {
            o.u8(kObjectNull);
            return;
        }
        o.u8(kBinaryObjectString);
        o.i32(nextId++);
        o.lps(*s);
    };

    for (const auto& [name, v] : record.members) {
        switch (v.kind) {
            case NrbfValue::Kind::Primitive:
                // No type byte precedes the value; a reader knows its width from the type declared
                // above.
                o.le(v.scalar.bits, PrimitiveSize(v.scalar.type));
                break;
            case NrbfValue::Kind::String:
                text(v.isNull ? std::nullopt : std::optional<std::string>(v.text));
                break;
            default:
                if (v.isNull) {
                    // A null list takes no id and queues nothing.
                    o.u8(kObjectNull);
                } else {
                    std::int32_t id = nextId++;
                    o.u8(kMemberReference);
                    o.i32(id);
                    queue.push_back({id, &v, v.array});
                }
        }
    }

    std::map<std::string, std::int32_t> metadata;  // class name -> first object written with it
    while (!queue.empty()) {
        Pending p = queue.front();
        queue.pop_front();
        const NrbfValue& v = *p.list;
        const bool strings = v.kind == NrbfValue::Kind::StringList;
        const std::int32_t size = static_cast<std::int32_t>(strings ? v.texts.size() : v.items.size());
        if (!p.array) {
            std::string cls = ListClassName(v);
            // A later list of the same class names the id of the first one, already in the stream,
            // in place of repeating its member names and types. The member values below follow in
            // both cases.
            if (auto it = metadata.find(cls); it != metadata.end()) {
                o.u8(kClassWithId);
                o.i32(p.id);
                o.i32(it->second);
            } else {
                metadata.emplace(cls, p.id);
                o.u8(kSystemClassWithMembersAndTypes);
                o.i32(p.id);
                o.lps(cls);
                o.i32(3);
                o.lps("_items");
                o.lps("_size");
                o.lps("_version");
                o.u8(strings ? kStringArray : kPrimitiveArray);
                o.u8(kPrimitive);
                o.u8(kPrimitive);
                // Extra details follow the three kinds in order; a string array has none, so only
                // a primitive _items adds its element type.
                if (!strings) o.u8(static_cast<std::uint8_t>(v.element));
                o.u8(static_cast<std::uint8_t>(NrbfPrimitive::Int32));
                o.u8(static_cast<std::uint8_t>(NrbfPrimitive::Int32));
            }
            // Queued behind the lists still waiting: two list members with ids 3 and 4 get arrays
            // 5 and 6, written after both list objects. An empty list still gets an array, of
            // length 0.
            std::int32_t arrayId = nextId++;
            o.u8(kMemberReference);
            o.i32(arrayId);
            o.i32(size);
            o.i32(size);  // _version: as for a list filled by one Add per element
            queue.push_back({arrayId, &v, true});
            continue;
        }
        if (strings) {
            o.u8(kArraySingleString);
            o.i32(p.id);
            o.i32(size);
            // The length above counts elements, not records, so each branch advances i by the
            // elements it covered. For "a", null, null, null, "b" the length is 5 but three
            // records follow, the middle one a run of 3.
            for (std::size_t i = 0; i < v.texts.size();) {
                if (v.texts[i]) {
                    text(v.texts[i]);
                    ++i;
                    continue;
                }
                std::size_t run = 0;
                while (i + run < v.texts.size() && !v.texts[i + run]) ++run;
                if (run == 1) {
                    o.u8(kObjectNull);
                } else if (run < 256) {
                    // Runs of 2 to 255 fit the one-byte count; longer ones need the four-byte form
                    // below.
                    o.u8(kObjectNullMultiple256);
                    o.u8(static_cast<std::uint8_t>(run));
                } else {
                    o.u8(kObjectNullMultiple);
                    o.i32(static_cast<std::int32_t>(run));
                }
                i += run;
            }
        } else {
            const int n = PrimitiveSize(v.element);
            o.u8(kArraySinglePrimitive);
            o.i32(p.id);
            o.i32(size);
            o.u8(static_cast<std::uint8_t>(v.element));
            for (std::uint64_t bits : v.items) o.le(bits, n);
        }
    }
    o.u8(kMessageEnd);
    return o.take();
}

}  // namespace Qor::LocalData
