/*
 * Implements the file access and text encoding beneath the typed save and load templates. JSON
 * text passes through the XOR step on its way out and in when the flag is set, whereas binary data
 * goes to and from disk unchanged. The flag and the key are shared by all record types and are
 * consulted at each save and load, so both must be the same when a file is read as when it was
 * written. The hashing helpers build on Md5, which yields raw bytes that Hex or Base64 then turn
 * into text.
 */
#include "libbase/LocalDataUtils.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>

#include "platform/engine/AtomicFile.h"
#include "platform/engine/Utf8.h"

namespace Qor::LocalData {
namespace {
bool USE_ENCRYPT = false;

// Never empty: it starts as the default and SetKey swaps an empty key for that default. Xor relies
// on this, since it takes a remainder by the key's length.
std::string& Key() {
    static std::string key = LocalDataUtils::kDefaultKey;
    return key;
}

// Applying it twice with the same key restores the input, which is why encrypting and decrypting
// share it. With a key of 5 bytes, byte 7 is combined with key byte 2.
template <class Bytes>
Bytes& Xor(Bytes& bytes) {
    if (bytes.empty()) return bytes;
    const std::string& key = Key();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<typename Bytes::value_type>(static_cast<std::uint8_t>(bytes[i]) ^
                                                           static_cast<std::uint8_t>(key[i % key.size()]));
    return bytes;
}

// The white space that the platform's Trim removes.
bool IsWhiteSpace(char32_t c) {
    // Zero-width space (U+200B) lies just past the 0x2000 to 0x200A range, so it is kept when a
    // key is trimmed.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Returns the 16 raw digest bytes, not text: Hex makes 32 characters of them and Base64 makes 24.
std::string Md5(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr) != 1 || n != 16)
        throw std::runtime_error("MD5 is not available");
    return std::string(reinterpret_cast<const char*>(digest), n);
}

std::string Hex(const std::string& bytes, bool upper) {
    static const char* digits[] = {"0123456789abcdef", "0123456789ABCDEF"};
    std::string out;
    // Reading each byte as unsigned keeps b >> 4 within 0 to 15; a negative char would index
    // outside the digit table.
    for (unsigned char b : bytes) {
        out += digits[upper][b >> 4];
        out += digits[upper][b & 0xF];
    }
    return out;
}

std::optional<std::string> Base64(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus one for the terminating zero
    // that EVP_EncodeBlock writes. For 16 bytes that is 4 * 6 + 1 = 25, and the resize below drops
    // the zero to leave 24.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    if (n < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool IsBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(),
                       [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}
}  // namespace

void LocalDataUtils::UseEncrypt(bool flag) {
    USE_ENCRYPT = flag;
}
bool LocalDataUtils::IsUseEncrypt() {
    return USE_ENCRYPT;
}

std::string LocalDataUtils::GetKey() {
    return Key();
}

void LocalDataUtils::SetKey(std::string key) {
    Key() = key.empty() ? std::string(kDefaultKey) : std::move(key);
}

std::string& LocalDataUtils::EncryptBytesSimple(std::string& bytes) {
    return Xor(bytes);
}
std::string& LocalDataUtils::DecryptBytesSimple(std::string& bytes) {
    return Xor(bytes);
}
std::vector<std::uint8_t>& LocalDataUtils::EncryptBytesSimple(std::vector<std::uint8_t>& bytes) {
    return Xor(bytes);
}
std::vector<std::uint8_t>& LocalDataUtils::DecryptBytesSimple(std::vector<std::uint8_t>& bytes) {
    return Xor(bytes);
}

// Used by both WriteJsonFile and JsonFileBytes, so a record handed to another thread gets the same
// bytes as one saved directly. The text is taken by value, so the XOR changes only this copy.
std::string LocalDataUtils::EncodeJsonFile(std::string text) {
    if (USE_ENCRYPT) EncryptBytesSimple(text);
    return text;
}

void LocalDataUtils::WriteJsonFile(const std::filesystem::path& path, std::string text) {
    Engine::AtomicFile::Write(path, EncodeJsonFile(std::move(text)));
}

std::optional<Engine::Json> LocalDataUtils::ReadJsonFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    std::string text = Engine::AtomicFile::Read(path);
    // Must precede the blank check and the parse, which both need plain text.
    if (USE_ENCRYPT) DecryptBytesSimple(text);
    if (text.empty() || IsBlank(text)) return std::nullopt;
    Engine::Json j;
    try {
        j = Engine::Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // Parser errors become RecordError, the type LoadFromFile also throws. LoadFromFile calls
        // this function outside its own try block, so the file name is put in front only once.
        throw Engine::RecordError(path.filename().string() + ": malformed JSON" +
                                  (USE_ENCRYPT ? " (obfuscated file expected)" : "") + ": " + e.what());
    }
    if (j.is_null()) return std::nullopt;
    return j;
}

void LocalDataUtils::WriteBinFile(const std::filesystem::path& path, const std::string& bytes) {
    Engine::AtomicFile::Write(path, bytes);
}

std::optional<std::string> LocalDataUtils::ReadBinFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    return Engine::AtomicFile::Read(path);
}

std::filesystem::path LocalDataUtils::SetAside(const std::filesystem::path& file) {
    std::filesystem::path aside = file;
    // Appends to the whole name. Replacing the extension would give the .json and .bin files of
    // one record the same name once set aside.
    aside += ".unreadable";
    // This overload throws std::filesystem::filesystem_error on failure, so a returned path means
    // the move took place.
    std::filesystem::rename(file, aside);
    return aside;
}

// The key "A" is byte 0x41, inverted 0xBE, so the text that gets hashed is "BE". The upper-case
// digits matter, because the MD5 is taken over that text and not over the bytes.
std::optional<std::string> LocalDataUtils::CalcUserDataKey(const std::string& srcKey) {
    if (srcKey.empty()) return std::nullopt;
    std::u32string cps = Engine::Utf8::Decode(srcKey);
    auto b = std::find_if_not(cps.begin(), cps.end(), IsWhiteSpace);
    // The backward search stops at b, so a key of nothing but white space gives b == e and ends as
    // null through the units check.
    auto e = std::find_if_not(cps.rbegin(), std::make_reverse_iterator(b), IsWhiteSpace).base();
    std::size_t units = 0;
    std::string trimmed;
    for (auto it = b; it != e; ++it) {
        // Code points above 0xFFFF take two UTF-16 units, so 64 of them just fit the limit of 128
        // and 65 do not.
        units += *it > 0xFFFF ? 2 : 1;
        Engine::Utf8::Append(trimmed, *it);
    }
    if (units == 0 || units > 128) return std::nullopt;
    std::string hex;
    for (unsigned char c : trimmed) {
        static const char* digits = "0123456789ABCDEF";
        unsigned char x = c ^ 0xFF;
        hex += digits[x >> 4];
        hex += digits[x & 0xF];
    }
    return EncryptMD5_32_Lower(hex);
}

// Turns the text into bytes of the named encoding, then into Base64. No byte order mark is added.
// If the Base64 step fails, the original text is returned unencoded.
std::string LocalDataUtils::EncodeBase64(const std::string& code_type, const std::string& code) {
    std::string name = Lower(code_type);
    std::u32string cps = Engine::Utf8::Decode(code);
    std::string bytes;
    // U+20AC gives the bytes 20 AC in big-endian order and AC 20 in little-endian order.
    auto unit16 = [&](char32_t u, bool big) {
        if (big) {
            bytes += static_cast<char>(u >> 8);
            bytes += static_cast<char>(u & 0xFF);
        } else {
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        }
    };
    if (name == "utf-8" || name == "utf8") {
        bytes = Engine::Utf8::Encode(cps);
    } else if (name == "utf-16" || name == "utf-16le" || name == "unicode" || name == "utf-16be" ||
               name == "unicodefffe") {
        bool big = name == "utf-16be" || name == "unicodefffe";
        for (char16_t u : Engine::Utf8::ToUtf16(code)) unit16(u, big);
    } else if (name == "utf-32" || name == "utf-32le" || name == "utf-32be") {
        bool big = name == "utf-32be";
        // The first byte uses a shift of 24 for big-endian and 0 for little-endian.
        for (char32_t c : cps)
            for (int k = 0; k < 4; ++k) bytes += static_cast<char>(c >> (8 * (big ? 3 - k : k)));
    } else if (name == "us-ascii" || name == "ascii") {
        // Each code point that does not fit becomes one '?', here and in the Latin-1 branch.
        // U+00E9 is '?' in ASCII but the single byte E9 in Latin-1.
        for (char32_t c : cps) bytes += c < 0x80 ? static_cast<char>(c) : '?';
    } else if (name == "iso-8859-1" || name == "latin1" || name == "iso_8859-1") {
        for (char32_t c : cps) bytes += c < 0x100 ? static_cast<char>(c) : '?';
    } else {
        throw std::invalid_argument("unknown text encoding: " + code_type);
    }
    std::optional<std::string> b64 = Base64(bytes);
    return b64 ? *b64 : code;
}

std::string LocalDataUtils::EncryptMD5_32_Upper(const std::string& text) {
    return Hex(Md5(text), true);
}
std::string LocalDataUtils::EncryptMD5_32_Lower(const std::string& text) {
    return Hex(Md5(text), false);
}
// Despite the name, this is ordinary mixed-case Base64 with no letters raised to upper case.
std::string LocalDataUtils::EncryptMD5_64_Upper(const std::string& text) {
    return Base64(Md5(text)).value_or(std::string());
}
// Lower-casing merges letters that Base64 tells apart, so the result can be compared but not
// decoded back to the digest.
std::string LocalDataUtils::EncryptMD5_64_Lower(const std::string& text) {
    return Lower(EncryptMD5_64_Upper(text));
}

}  // namespace Qor::LocalData
