/*
 * Parses a binary object-graph stream into the flat NrbfRecord form and throws NrbfError on
 * anything that form cannot hold. The work runs in two phases. First Record walks the stream once,
 * recursing through class members and array elements and filing each finished object under its id,
 * while the values that point to objects keep only the id. Then, after the end record, Root looks
 * up the root object and Member follows those ids to turn each member into a scalar, a text, an
 * array or a list. References can therefore point forward, because none is resolved before the
 * whole stream is read.
 */
#include "libbase/NrbfReader.h"

#include <map>
#include <memory>

#include "libbase/NrbfError.h"
#include "libbase/NrbfRecordType.h"
#include "libbase/NrbfWriter.h"

namespace Qor::LocalData {
namespace {

using namespace Nrbf;

// Bounds the recursion through Record, ClassObject and ReadElements, so that deeply nested input
// ends in an NrbfError instead of exhausting the stack. Top-level records are at depth 0; depth 64
// still passes and 65 throws.
constexpr int kMaxDepth = 64;
const std::string kListPrefix = "System.Collections.Generic.List`1[[";

// The layout of a class, shared by every object that reuses it through a kClassWithId record. The
// four vectors run parallel to each other: index i describes the same member in each, with 0 or an
// empty string where an entry does not apply.
struct ClassMeta {
    std::string name;
    std::vector<std::string> members;
    std::vector<std::uint8_t> types;
    std::vector<std::uint8_t> primitive;  // per member: its primitive type (Primitive, PrimitiveArray)
    std::vector<std::string> className;   // per member: its class name (SystemClass, Class)
    std::int32_t libraryId = 0;           // 0 for the platform's own classes
};

// One value slot as read from the stream. A default Val is a null; Ref uses only ref, Prim only
// scalar, and NullRun only count, which stands for that many consecutive null array elements.
struct Val {
    enum class K { Null, Prim, Ref, NullRun } k = K::Null;
    NrbfScalar scalar;
    std::int32_t ref = 0;
    std::int32_t count = 0;
};

// One stored object; k decides which of the fields below carry meaning. PrimArray keeps raw bits
// in items, and RefArray needs length because elements leaves out the nulls.
struct Obj {
    enum class K { Class, String, PrimArray, RefArray } k = K::Class;
    std::shared_ptr<ClassMeta> meta;
    std::vector<Val> values;  // Class: one per member
    std::string text;
    NrbfPrimitive prim = NrbfPrimitive::Int32;
    std::vector<std::uint64_t> items;
    std::int32_t length = 0;
    std::vector<std::pair<std::int32_t, Val>> elements;  // RefArray: the non-null elements by index
};

class Parser {
  public:
    // Keeps only a view, so the bytes must outlive the parser. A parser is good for one Run, since
    // the position and the tables are not reset.
    explicit Parser(std::string_view b) : b_(b) {}

    NrbfRecord Run() {
        if (u8() != kHeader) throw NrbfError("not a binary object-graph stream: no header record");
        std::int32_t rootId = i32();
        i32();  // header id
        std::int32_t major = i32();
        std::int32_t minor = i32();
        if (major != 1 || minor != 0)
            throw NrbfError("unsupported stream version " + std::to_string(major) + "." +
                            std::to_string(minor));
        // Top-level objects are filed by Store inside Record, so the returned reference can be
        // dropped here. The end record also comes back as a null value, which is why done_ is
        // tested and not the value's kind.
        for (;;) {
            Val v = Record(0, true);
            if (done_) break;
            if (v.k == Val::K::NullRun || v.k == Val::K::Prim)
                throw NrbfError("a value record outside any object at offset " + std::to_string(pos_));
        }
        return Root(rootId);
    }

  private:
    // ---- bytes ----
    void Need(std::size_t n) {
        // Since pos_ never passes the end, the subtraction cannot wrap, whereas pos_ + n could for
        // a huge n.
        if (b_.size() - pos_ < n) throw NrbfError("truncated stream at offset " + std::to_string(pos_));
    }
    std::uint8_t u8() {
        Need(1);
        return static_cast<std::uint8_t>(b_[pos_++]);
    }
    // Assembles n bytes with the lowest byte first and leaves the upper bits zero. Signed values
    // are thus not sign-extended here: a 4-byte -1 gives 0xFFFFFFFF, and whoever uses the bits
    // must narrow them to the right width first.
    std::uint64_t le(int n) {
        Need(static_cast<std::size_t>(n));
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(b_[pos_ + i])) << (8 * i);
        pos_ += static_cast<std::size_t>(n);
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(le(4))); }
    std::int32_t count() {
        std::int32_t n = i32();
        // The four bytes are already consumed, so the offset is moved back to where the count
        // began.
        if (n < 0) throw NrbfError("negative count at offset " + std::to_string(pos_ - 4));
        return n;
    }
    // Reads a text preceded by its length in groups of seven bits, lowest group first; a set top
    // bit means another byte follows. The bytes 0xAC 0x02 give 44 + (2 << 7) = 300. A sixth length
    // byte is refused, because its shift of 35 would exceed the 32-bit length.
    std::string lps() {
        std::uint32_t n = 0;
        for (int shift = 0;; shift += 7) {
            if (shift > 28) throw NrbfError("bad text length at offset " + std::to_string(pos_));
            std::uint8_t b = u8();
            n |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        Need(n);
        std::string s(b_.substr(pos_, n));
        pos_ += n;
        return s;
    }
    // Checks only that the code is a known one. Whether values of that type can be read is decided
    // later by Scalar and ReadPrimitiveItems, through a size of 0.
    NrbfPrimitive prim() {
        std::uint8_t t = u8();
        if (t < 1 || t > 18 || t == 4) throw NrbfError("unknown primitive type " + std::to_string(t));
        return static_cast<NrbfPrimitive>(t);
    }
    NrbfScalar Scalar(NrbfPrimitive t) {
        int n = NrbfPrimitiveSize(t);
        if (n == 0)
            throw NrbfError(std::string("primitive ") + NrbfWriter::SystemTypeName(t) +
                            " is not held in local data files");
        return NrbfScalar{t, le(n)};
    }

    // ---- records ----
    void Store(std::int32_t id, Obj obj) {
        // emplace leaves an existing entry alone and reports it, so a second object with the same
        // id is an error and cannot silently replace the first.
        if (!objects_.emplace(id, std::move(obj)).second)
            throw NrbfError("object id " + std::to_string(id) + " used twice");
    }

    // Reads a class description and registers it under the object's id. The names, the type codes
    // and the extra type details are three separate runs in the stream, so they take three loops
    // in this order and cannot be merged into one.
    std::shared_ptr<ClassMeta> Info(bool withTypes, bool withLibrary, std::int32_t* id) {
        auto m = std::make_shared<ClassMeta>();
        *id = i32();
        m->name = lps();
        std::int32_t n = count();
        // Each member name takes at least its one length byte, so a count above the remaining
        // bytes is refused before the vectors grow.
        Need(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) m->members.push_back(lps());
        if (!withTypes)
            throw NrbfError("class records without member types are not supported (" + m->name + ")");
        for (std::int32_t i = 0; i < n; ++i) {
            std::uint8_t t = u8();
            if (t > kPrimitiveArray) throw NrbfError("unknown member type " + std::to_string(t));
            m->types.push_back(t);
        }
        m->primitive.resize(static_cast<std::size_t>(n));
        m->className.resize(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) {
            switch (m->types[i]) {
                case kPrimitive:
                case kPrimitiveArray:
                    m->primitive[i] = static_cast<std::uint8_t>(prim());
                    break;
                case kSystemClass:
                    m->className[i] = lps();
                    break;
                case kClass:
                    m->className[i] = lps();
                    // The id of the library that holds the member's class is not needed, but it
                    // must be consumed to keep the position right.
                    i32();
                    break;
                default:
                    break;
            }
        }
        if (withLibrary) {
            m->libraryId = i32();
            if (!libraries_.count(m->libraryId))
                throw NrbfError("class " + m->name + " names library " + std::to_string(m->libraryId) +
                                ", which was not declared");
        }
        // Registered before any member value is read, so that an object nested in the first one
        // can already refer to this layout.
        metadata_[*id] = m;
        return m;
    }

    // Reads one value per member, in layout order, which keeps values parallel to meta->members.
    // The shared pointer is taken by value so the layout stays alive even if a nested record
    // registers another one under the same id.
    Val ClassObject(std::int32_t id, std::shared_ptr<ClassMeta> meta, int depth) {
        Obj obj;
        obj.k = Obj::K::Class;
        for (std::size_t i = 0; i < meta->members.size(); ++i) {
            // Primitive members are stored as bare bytes with no record type in front; all other
            // members are complete records. Treating one as the other would shift every later
            // read.
            if (meta->types[i] == kPrimitive) {
                Val v;
                v.k = Val::K::Prim;
                v.scalar = Scalar(static_cast<NrbfPrimitive>(meta->primitive[i]));
                obj.values.push_back(v);
            } else {
                Val v = Record(depth + 1, false);
                if (v.k == Val::K::NullRun)
                    throw NrbfError("a run of nulls outside an array in " + meta->name);
                obj.values.push_back(v);
            }
        }
        obj.meta = std::move(meta);
        // The object is filed only after its members. A member that refers back to it still works,
        // as only the id is kept until the stream has been read.
        Store(id, std::move(obj));
        Val r;
        r.k = Val::K::Ref;
        r.ref = id;
        return r;
    }

    // Reads one record and returns the value it stands for, skipping over library declarations in
    // front of it. The end record is accepted only when top is set, that is, from Run and not
    // within an object or array.
    Val Record(int depth, bool top) {
        if (depth > kMaxDepth) throw NrbfError("objects nested too deeply");
        for (;;) {
            std::uint8_t type = u8();
            Val r;
            switch (type) {
                case kBinaryLibrary: {
                    std::int32_t id = i32();
                    libraries_[id] = lps();
                    continue;  // the object that uses it follows
                }
                case kMessageEnd:
                    if (!top) throw NrbfError("end of stream inside an object");
                    done_ = true;
                    return r;
                case kClassWithMembersAndTypes:
                case kSystemClassWithMembersAndTypes: {
                    std::int32_t id = 0;
                    auto meta = Info(true, type == kClassWithMembersAndTypes, &id);
                    return ClassObject(id, std::move(meta), depth);
                }
                case kClassWithMembers:
                case kSystemClassWithMembers: {
                    std::int32_t id = 0;
                    // Info reads the class and member names and then throws, which lets the error
                    // name the class concerned.
                    Info(false, type == kClassWithMembers, &id);
                    return r;  // not reached
                }
                case kClassWithId: {
                    std::int32_t id = i32();
                    std::int32_t metaId = i32();
                    auto it = metadata_.find(metaId);
                    if (it == metadata_.end())
                        throw NrbfError("object " + std::to_string(id) + " refers to unknown metadata");
                    return ClassObject(id, it->second, depth);
                }
                case kBinaryObjectString: {
                    std::int32_t id = i32();
                    Obj obj;
                    obj.k = Obj::K::String;
                    obj.text = lps();
                    Store(id, std::move(obj));
                    r.k = Val::K::Ref;
                    r.ref = id;
                    return r;
                }
                case kMemberReference:
                    r.k = Val::K::Ref;
                    r.ref = i32();
                    return r;
                case kObjectNull:
                    return r;
                case kObjectNullMultiple256:
                    r.k = Val::K::NullRun;
                    r.count = u8();
                    return r;
                case kObjectNullMultiple:
                    r.k = Val::K::NullRun;
                    r.count = count();
                    return r;
                case kMemberPrimitiveTyped:
                    // This value carries its own type code, unlike a primitive member, whose type
                    // comes from the class layout.
                    r.k = Val::K::Prim;
                    r.scalar = Scalar(prim());
                    return r;
                case kArraySinglePrimitive: {
                    std::int32_t id = i32();
                    Obj obj;
                    obj.k = Obj::K::PrimArray;
                    obj.length = count();
                    obj.prim = prim();
                    ReadPrimitiveItems(obj);
                    Store(id, std::move(obj));
                    r.k = Val::K::Ref;
                    r.ref = id;
                    return r;
                }
                case kArraySingleObject:
                case kArraySingleString: {
                    std::int32_t id = i32();
                    Obj obj;
                    obj.k = Obj::K::RefArray;
                    obj.length = count();
                    ReadElements(obj, depth);
                    Store(id, std::move(obj));
                    r.k = Val::K::Ref;
                    r.ref = id;
                    return r;
                }
                case kBinaryArray:
                    return BinaryArray(depth);
                default:
                    throw NrbfError("record type " + std::to_string(type) + " is not supported");
            }
        }
    }

    // The general array record; only its one-dimensional, zero-based form of primitives, texts or
    // objects is held in local data files (the platform writes those as ArraySingle* records, other
    // writers may not).
    Val BinaryArray(int depth) {
        std::int32_t id = i32();
        std::uint8_t shape = u8();
        std::int32_t rank = i32();
        // With these values exactly one length follows and no lower bounds, so the reads below
        // stay aligned with the stream.
        if (shape != 0 || rank != 1)
            throw NrbfError("multi-dimensional, jagged and offset arrays are not held in local data files");
        Obj obj;
        obj.length = count();
        std::uint8_t type = u8();
        Val r;
        r.k = Val::K::Ref;
        r.ref = id;
        if (type == kPrimitive) {
            obj.k = Obj::K::PrimArray;
            obj.prim = prim();
            ReadPrimitiveItems(obj);
            Store(id, std::move(obj));
            return r;
        }
        // Neither of these two element types has further type details, so the elements start right
        // after the type code.
        if (type != kString && type != kObject)
            throw NrbfError("arrays of this element type are not held in local data files");
        obj.k = Obj::K::RefArray;
        ReadElements(obj, depth);
        Store(id, std::move(obj));
        return r;
    }

    void ReadPrimitiveItems(Obj& obj) {
        int n = NrbfPrimitiveSize(obj.prim);
        if (n == 0)
            throw NrbfError(std::string("arrays of ") + NrbfWriter::SystemTypeName(obj.prim) +
                            " are not held in local data files");
        // Checked before the reserve, so an invented length fails as a truncated stream and not as
        // a huge allocation.
        Need(static_cast<std::size_t>(obj.length) * static_cast<std::size_t>(n));
        obj.items.reserve(static_cast<std::size_t>(obj.length));
        for (std::int32_t i = 0; i < obj.length; ++i) obj.items.push_back(le(n));
    }

    // Fills obj.elements in ascending index order, which List relies on to stop early. A null or a
    // run of nulls only moves the index on: in an array of length 5, a run of 3 at index 2 ends
    // the array, while a run of 4 there throws.
    void ReadElements(Obj& obj, int depth) {
        for (std::int32_t i = 0; i < obj.length;) {
            Val e = Record(depth + 1, false);
            if (e.k == Val::K::NullRun) {
                if (e.count > obj.length - i) throw NrbfError("a run of nulls beyond the array's end");
                i += e.count;
                continue;
            }
            if (e.k != Val::K::Null) obj.elements.emplace_back(i, e);
            ++i;
        }
    }

    // ---- the root record in the NrbfRecord subset ----
    const Obj& Object(std::int32_t id) {
        auto it = objects_.find(id);
        if (it == objects_.end())
            throw NrbfError("reference to object " + std::to_string(id) + ", which is not in the stream");
        return it->second;
    }

    // Recognises the full name of a generic list and sets the kind, and for numbers and booleans
    // also the element type, in out. The element name is the text after the prefix up to the first
    // comma, so "System.Collections.Generic.List`1[[System.String, ..." gives "System.String".
    // Returns false and leaves out untouched for any other class or element type.
    static bool ElementOfList(const std::string& cls, NrbfValue* out) {
        if (cls.compare(0, kListPrefix.size(), kListPrefix) != 0) return false;
        std::string rest = cls.substr(kListPrefix.size());
        std::string element = rest.substr(0, rest.find(','));
        if (element == "System.String") {
            out->kind = NrbfValue::Kind::StringList;
            return true;
        }
        for (int t = 1; t <= 16; ++t) {
            auto p = static_cast<NrbfPrimitive>(t);
            if (NrbfPrimitiveSize(p) != 0 && element == NrbfWriter::SystemTypeName(p)) {
                out->kind = NrbfValue::Kind::PrimitiveList;
                out->element = p;
                return true;
            }
        }
        return false;
    }

    // Takes the first size elements of an array. A list's backing array may be longer than the
    // list, so an array of length 4 with size 3 yields three elements and drops the spare one.
    NrbfValue List(const std::string& member, const Obj& array, std::int64_t size) {
        NrbfValue v;
        if (size < 0 || size > array.length) throw NrbfError(member + ": list size beyond its array");
        // A run of nulls can claim billions of elements in a few bytes, so the length of a text
        // list is tied to the stream's size before memory is set aside for it. A 100-byte stream
        // may hold up to 256 * 100 + 1024 = 26624 elements.
        if (static_cast<std::uint64_t>(size) > 256 * static_cast<std::uint64_t>(b_.size()) + 1024)
            throw NrbfError(member + ": list too long for the stream");
        if (array.k == Obj::K::PrimArray) {
            v.kind = NrbfValue::Kind::PrimitiveList;
            v.element = array.prim;
            v.items.assign(array.items.begin(), array.items.begin() + size);
            return v;
        }
        if (array.k != Obj::K::RefArray) throw NrbfError(member + ": list without an array");
        v.kind = NrbfValue::Kind::StringList;
        // Every place starts as a null text and only the stored elements are filled in, which
        // brings back the nulls that ReadElements skipped.
        v.texts.assign(static_cast<std::size_t>(size), std::nullopt);
        for (const auto& [index, e] : array.elements) {
            if (index >= size) break;
            if (e.k != Val::K::Ref || Object(e.ref).k != Obj::K::String)
                throw NrbfError(member + ": list elements are neither texts nor numbers");
            v.texts[static_cast<std::size_t>(index)] = Object(e.ref).text;
        }
        return v;
    }

    // Converts one member value. A null has no object to inspect, so its kind comes from the
    // declared member type; for a reference, the kind of the object found decides and the declared
    // type is not consulted.
    NrbfValue Member(const ClassMeta& meta, std::size_t i, const Val& val, int depth) {
        const std::string& name = meta.members[i];
        if (depth > kMaxDepth) throw NrbfError("references nested too deeply");
        NrbfValue v;
        std::uint8_t type = meta.types[i];
        if (val.k == Val::K::Prim) {
            v.kind = NrbfValue::Kind::Primitive;
            v.scalar = val.scalar;
            return v;
        }
        if (val.k == Val::K::Null) {
            v.isNull = true;
            switch (type) {
                case kString:
                case kObject:
                    v.kind = NrbfValue::Kind::String;
                    return v;
                case kStringArray:
                case kObjectArray:
                    v.kind = NrbfValue::Kind::StringList;
                    v.array = true;
                    return v;
                case kPrimitiveArray:
                    v.kind = NrbfValue::Kind::PrimitiveList;
                    v.element = static_cast<NrbfPrimitive>(meta.primitive[i]);
                    v.array = true;
                    return v;
                case kSystemClass:
                    if (ElementOfList(meta.className[i], &v)) return v;
                    [[fallthrough]];
                default:
                    throw NrbfError(name + ": a member of a type that local data files do not hold");
            }
        }
        const Obj& obj = Object(val.ref);
        switch (obj.k) {
            case Obj::K::String:
                v.kind = NrbfValue::Kind::String;
                v.text = obj.text;
                return v;
            case Obj::K::PrimArray:
            case Obj::K::RefArray: {
                NrbfValue list = List(name, obj, obj.length);
                // Marks a bare array, as opposed to a list object, whose result leaves this flag
                // unset.
                list.array = true;
                return list;
            }
            case Obj::K::Class:
                break;
        }
        const ClassMeta& cls = *obj.meta;
        // Holds the kind and element type that the list's class name promises. It is compared with
        // the actual array below, and serves as the empty result when there is no array.
        NrbfValue probe;
        if (!ElementOfList(cls.name, &probe))
            throw NrbfError(name + ": an object of class " + cls.name +
                            ", which local data files do not hold");
        const Val* items = nullptr;
        const Val* size = nullptr;
        for (std::size_t k = 0; k < cls.members.size(); ++k) {
            if (cls.members[k] == "_items") items = &obj.values[k];
            if (cls.members[k] == "_size") size = &obj.values[k];
        }
        if (!items || !size || size->k != Val::K::Prim || size->scalar.type != NrbfPrimitive::Int32)
            throw NrbfError(name + ": a list without _items and _size");
        // Narrowing to 32 bits first restores the sign: the bits 0xFFFFFFFF become -1, which List
        // then refuses, instead of 4294967295.
        std::int64_t n = static_cast<std::int32_t>(static_cast<std::uint32_t>(size->scalar.bits));
        if (items->k == Val::K::Null) {
            if (n != 0) throw NrbfError(name + ": list size beyond its array");
            return probe;
        }
        if (items->k != Val::K::Ref) throw NrbfError(name + ": list items are no array");
        NrbfValue list = List(name, Object(items->ref), n);
        // Without this check a list declared with text elements could come back as numbers if its
        // _items pointed to a primitive array.
        if (list.kind != probe.kind ||
            (list.kind == NrbfValue::Kind::PrimitiveList && list.element != probe.element))
            throw NrbfError(name + ": list items do not match the list's element type");
        return list;
    }

    // Runs after the whole stream is read, so a missing object is now a real error and not a
    // forward reference. The library lookup cannot fail, because Info accepts only library ids
    // already declared and entries are never removed.
    NrbfRecord Root(std::int32_t rootId) {
        const Obj& root = Object(rootId);
        if (root.k != Obj::K::Class) throw NrbfError("the root object is not a record");
        NrbfRecord rec;
        rec.className = root.meta->name;
        rec.libraryName =
            root.meta->libraryId ? libraries_.at(root.meta->libraryId) : NrbfWriter::CoreLibrary();
        for (std::size_t i = 0; i < root.meta->members.size(); ++i)
            rec.members.emplace_back(root.meta->members[i], Member(*root.meta, i, root.values[i], 0));
        return rec;
    }

    std::string_view b_;
    // Never greater than b_.size(): each advance follows a successful Need for the same number of
    // bytes.
    std::size_t pos_ = 0;
    bool done_ = false;
    std::map<std::int32_t, Obj> objects_;
    std::map<std::int32_t, std::shared_ptr<ClassMeta>> metadata_;
    std::map<std::int32_t, std::string> libraries_;
};

}  // namespace

// The result owns copies of all its texts, so bytes need to stay valid only during the call.
// Anything after the end record is ignored.
NrbfRecord NrbfReader::Read(std::string_view bytes) {
    return Parser(bytes).Run();
}

}  // namespace Qor::LocalData
