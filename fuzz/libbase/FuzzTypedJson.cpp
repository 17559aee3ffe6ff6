// The typed JSON reader of local data files: any text either reads into a record or is refused with
// Engine::RecordError; a record that was read writes a text that reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Qor::LocalData::TypedJson;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<FuzzData::Everything> first;
    try {
        first = TypedJson::ReadRecord<FuzzData::Everything>(Engine::Json::parse(text));
    } catch (const nlohmann::json::exception&) {
        return 0;
    } catch (const Engine::RecordError&) {
        return 0;
    }
    if (!first) return 0;
    std::string written = TypedJson::Dump(TypedJson::Write(*first));
    auto second = TypedJson::ReadRecord<FuzzData::Everything>(Engine::Json::parse(written));
    if (!second || TypedJson::Dump(TypedJson::Write(*second)) != written) std::abort();
    return 0;
}
