#pragma once
// One file per record type in the local data folder (ResourcePath::localPath()):
//   <simple type name>.json  the record as indented JSON with "$type" members (TypedJson), its
//                            bytes XORed with the obfuscation key while UseEncrypt is on;
//   <simple type name>.bin   the record as a binary object graph (MS-NRBF, NrbfWriter), never
//                            obfuscated.
// Every save writes a temporary file in the same folder, flushes it and renames it over the old
// one, so a crash or a full disk never leaves half a record. Loads read the file each time; a
// missing file gives null, anything unreadable throws (Engine::RecordError, NrbfError,
// std::runtime_error). The obfuscation key is held here (its UTF-8 bytes; default "Hb7tWm2QzN0=",
// the bytes every earlier build used, so their files stay readable); the launch sequence sets it
// once from the launch settings' LocalDataKey, and nothing here reads the settings. Also the hashing
// and encoding helpers for user-data keys. Records are declared with QOR_FIELDS, QOR_CLASS_NAME and
// QOR_LOCAL_DATA. Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libbase/LocalDataTypes.h"
#include "libbase/NrbfCodec.h"
#include "libbase/NrbfReader.h"
#include "libbase/NrbfWriter.h"
#include "libbase/ResourcePath.h"
#include "libbase/TypedJson.h"

namespace Qor::LocalData {

class LocalDataUtils {
  public:
    static constexpr const char* kDefaultKey = "Hb7tWm2QzN0=";

    static void UseEncrypt(bool flag);
    static bool IsUseEncrypt();

    template <LocalRecord T>
    static std::filesystem::path JsonPath() {
        return std::filesystem::path(ResourcePath::localPath() + Engine::ClassName<T>::simple + ".json");
    }
    template <LocalRecord T>
    static std::filesystem::path BinPath() {
        return std::filesystem::path(ResourcePath::localPath() + Engine::ClassName<T>::simple + ".bin");
    }

    template <LocalRecord T>
    static void SaveToFile(const T& data) {
        WriteJsonFile(JsonPath<T>(), TypedJson::Dump(TypedJson::Write(data)));
    }
    // The bytes SaveToFile writes for `data` (obfuscated while UseEncrypt is on), for owners that hand
    // the write to another thread (Engine::RecordFile). Throws as SaveToFile does before writing.
    template <LocalRecord T>
    static std::string JsonFileBytes(const T& data) {
        return EncodeJsonFile(TypedJson::Dump(TypedJson::Write(data)));
    }
    // The record, or null when the file is missing or holds no text (or JSON null).
    template <LocalRecord T>
    static std::shared_ptr<T> LoadFromFile() {
        auto path = JsonPath<T>();
        std::optional<Engine::Json> j = ReadJsonFile(path);
        if (!j) return nullptr;
        try {
            return TypedJson::ReadRecord<T>(*j);
        } catch (const Engine::RecordError& e) {
            throw Engine::RecordError(path.filename().string() + ": " + e.what());
        }
    }

    template <LocalRecord T>
    static void SaveBinToFile(const T& data) {
        WriteBinFile(BinPath<T>(), NrbfWriter::Write(NrbfCodec::ToRecord(data)));
    }
    // The record, or null when the file is missing or its root record is of another type.
    template <LocalRecord T>
    static std::shared_ptr<T> LoadBinFromFile() {
        auto path = BinPath<T>();
        std::optional<std::string> bytes = ReadBinFile(path);
        if (!bytes) return nullptr;
        try {
            NrbfRecord r = NrbfReader::Read(*bytes);
            if (!NrbfCodec::IsRecordOf<T>(r)) return nullptr;
            auto v = std::make_shared<T>();
            NrbfCodec::FromRecord(r, *v);
            return v;
        } catch (const NrbfError& e) {
            throw NrbfError(path.filename().string() + ": " + e.what());
        }
    }

    // Moves an unreadable JSON file of T aside as "<name>.json.unreadable" (replacing an older one)
    // and returns the new path.
    template <LocalRecord T>
    static std::filesystem::path SetAsideJsonFile() {
        return SetAside(JsonPath<T>());
    }
    static std::filesystem::path SetAside(const std::filesystem::path& file);

    // XOR with the key, byte i with key byte i mod key length; in place. Both are the same.
    static std::string& EncryptBytesSimple(std::string& bytes);
    static std::string& DecryptBytesSimple(std::string& bytes);
    static std::vector<std::uint8_t>& EncryptBytesSimple(std::vector<std::uint8_t>& bytes);
    static std::vector<std::uint8_t>& DecryptBytesSimple(std::vector<std::uint8_t>& bytes);
    // The obfuscation key in use.
    static std::string GetKey();
    // Sets the obfuscation key (the launch sequence, once, before the first save or load); an empty
    // key puts the default back, since XOR with nothing would leave the bytes in the clear.
    static void SetKey(std::string key);

    // MD5 (lower case) of the hexadecimal text of the inverted UTF-8 bytes of the trimmed key;
    // null for an empty key or one longer than 128 UTF-16 code units after trimming.
    static std::optional<std::string> CalcUserDataKey(const std::string& srcKey);
    // Base64 of code encoded as code_type ("utf-8", "utf-16", "utf-16BE", "utf-32", "utf-32BE",
    // "us-ascii", "iso-8859-1" and their usual aliases; case-insensitive). Throws
    // std::invalid_argument for an unknown encoding name.
    static std::string EncodeBase64(const std::string& code_type, const std::string& code);
    static std::string EncryptMD5_32_Upper(const std::string& text);
    static std::string EncryptMD5_32_Lower(const std::string& text);
    static std::string EncryptMD5_64_Upper(const std::string& text);
    static std::string EncryptMD5_64_Lower(const std::string& text);

  private:
    static void WriteJsonFile(const std::filesystem::path& path, std::string text);
    static std::string EncodeJsonFile(std::string text);
    static std::optional<Engine::Json> ReadJsonFile(const std::filesystem::path& path);
    static void WriteBinFile(const std::filesystem::path& path, const std::string& bytes);
    static std::optional<std::string> ReadBinFile(const std::filesystem::path& path);
};

}  // namespace Qor::LocalData
