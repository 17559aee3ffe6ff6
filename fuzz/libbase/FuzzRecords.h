/*
 * Gives the typed JSON and XOR load targets one root type, Everything, whose members reach the
 * other types here: Item by value in a list, and Shape through shared pointers, where a Circle may
 * stand in. Each struct names its members again in a field macro, and the macros after the
 * namespace attach names to the finished types.
 */
#pragma once
// Records that cover every kind of member a local data file may hold, for the readers' fuzz targets.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libbase/LocalDataTypes.h"
#include "libbase/TypedJson.h"

namespace FuzzData {

// The values leave a gap: 1 and 2 fit the underlying type but have no enumerator.
enum class Mood : std::int32_t { Calm = 0, Busy = 3 };

struct Item {
    std::string id;
    std::int16_t count = 0;
    QOR_FIELDS(Item, id, count)
};
struct Shape {
    std::string name;
    // Makes Shape polymorphic, so a Circle held by a Shape pointer keeps its own dynamic type.
    virtual ~Shape() = default;
    QOR_FIELDS(Shape, name)
};
struct Circle : Shape {
    double radius = 0;
    // Lists radius alone; name is already in the list of Shape, the base given here.
    QOR_FIELDS_DERIVED(Circle, Shape, radius)
};
struct Everything {
    bool flag = false;
    std::int8_t i8 = 0;
    std::uint8_t u8 = 0;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    std::int64_t i64 = 0;
    std::uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    Mood mood = Mood::Calm;
    std::string text;
    // An empty optional stays distinct from a stored 0.
    std::optional<std::int32_t> maybe;
    std::optional<std::string> note;
    std::vector<std::int64_t> longs;
    std::vector<std::string> texts;
    std::vector<Item> items;
    std::map<std::string, double> weights;
    std::shared_ptr<Shape> shape;
    std::vector<std::shared_ptr<Shape>> shapes;
    QOR_FIELDS(Everything, flag, i8, u8, i32, u32, i64, u64, f, d, mood, text, maybe, note, longs, texts,
               items, weights, shape, shapes)
};

}  // namespace FuzzData

QOR_ENUM_NAMES(FuzzData::Mood, "Fuzz.Mood", {FuzzData::Mood::Calm, "Calm"}, {FuzzData::Mood::Busy, "Busy"})
QOR_CLASS_NAME(FuzzData::Item, "Item", "Fuzz.Item")
QOR_LOCAL_DATA(FuzzData::Item, "Fuzz")
QOR_CLASS_NAME(FuzzData::Shape, "Shape", "Fuzz.Shape")
QOR_LOCAL_DATA(FuzzData::Shape, "Fuzz")
QOR_CLASS_NAME(FuzzData::Circle, "Circle", "Fuzz.Circle")
QOR_LOCAL_DATA_DERIVED(FuzzData::Circle, FuzzData::Shape, "Fuzz")
QOR_CLASS_NAME(FuzzData::Everything, "Everything", "Fuzz.Everything")
QOR_LOCAL_DATA(FuzzData::Everything, "Fuzz")
