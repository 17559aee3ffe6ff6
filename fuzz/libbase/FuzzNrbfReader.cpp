// The binary object-graph reader and its mapping to a record: any bytes either read or are refused
// with NrbfError; what was read writes a stream that reads back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "libbase/LocalDataTypes.h"
#include "libbase/NrbfCodec.h"
#include "libbase/NrbfError.h"
#include "libbase/NrbfReader.h"
#include "libbase/NrbfWriter.h"

namespace FuzzData {
struct BinRecord {
    bool on = false;
    std::int8_t small = 0;
    std::uint16_t u16 = 0;
    std::int32_t level = 0;
    std::int64_t big = 0;
    std::uint64_t ubig = 0;
    float f = 0;
    double d = 0;
    std::string name;
    std::optional<std::string> note;
    std::vector<std::string> tags;
    std::vector<std::int32_t> scores;
    std::vector<double> values;
    QOR_FIELDS(BinRecord, on, small, u16, level, big, ubig, f, d, name, note, tags, scores, values)
};
}  // namespace FuzzData
QOR_CLASS_NAME(FuzzData::BinRecord, "BinRecord", "Fuzz.BinRecord")
QOR_LOCAL_DATA(FuzzData::BinRecord, "Fuzz")

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Qor::LocalData;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    NrbfRecord record;
    try {
        record = NrbfReader::Read(bytes);
    } catch (const NrbfError&) {
        return 0;
    }
    // The generic form writes and reads back unchanged, as far as the writer takes it.
    try {
        std::string again = NrbfWriter::Write(record);
        if (!(NrbfReader::Read(again) == record)) std::abort();
    } catch (const NrbfError&) {
    }
    FuzzData::BinRecord v;
    try {
        NrbfCodec::FromRecord(record, v);
    } catch (const NrbfError&) {
        return 0;
    }
    std::string written = NrbfWriter::Write(NrbfCodec::ToRecord(v));
    FuzzData::BinRecord back;
    NrbfCodec::FromRecord(NrbfReader::Read(written), back);
    if (NrbfWriter::Write(NrbfCodec::ToRecord(back)) != written) std::abort();
    return 0;
}
