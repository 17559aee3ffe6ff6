/*
 * Checks the text-derived keys and encodings, and the folder paths built from the engine's
 * settings. Expected digests and Base64 strings are fixed values, because data made elsewhere has
 * to match them exactly. The path test changes the platform and calls Refresh each time, since the
 * paths are stored rather than worked out on every read.
 */
#include "LocalDataFixture.h"

using namespace Qor::LocalData;

namespace {
// Only its class name matters here: it becomes the file name, as in PathProbe.json.
struct PathProbe {
    int x = 0;
    QOR_FIELDS(PathProbe, x)
};
}  // namespace

QOR_CLASS_NAME(PathProbe, "PathProbe", "Tests.PathProbe")
QOR_LOCAL_DATA(PathProbe, "Tests")

namespace {

using KeysTest = LocalDataFixture;

TEST_F(KeysTest, Md5AndBase64Forms) {
    EXPECT_EQ(LocalDataUtils::EncryptMD5_32_Lower("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(LocalDataUtils::EncryptMD5_32_Upper("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // Base64 of the 16 digest bytes, not of the hexadecimal text.
    EXPECT_EQ(LocalDataUtils::EncryptMD5_64_Upper("abc"), "kAFQmDzST7DWlj99KOF/cg==");
    // The same Base64 text put into lower case, so it can be compared but no longer decoded to the
    // digest.
    EXPECT_EQ(LocalDataUtils::EncryptMD5_64_Lower("abc"), "kafqmdzst7dwlj99kof/cg==");

    // The plain utf-16 form is little-endian without a byte order mark: "hi" gives 68 00 69 00. A
    // character that the encoding lacks becomes a question mark, so "h€" gives 68 3F.
    struct Case {
        const char* encoding;
        const char* text;
        const char* base64;
    } cases[] = {
        {"utf-8", "héllo", "aMOpbGxv"}, {"UTF-8", "", ""},
        {"utf-16", "hi", "aABpAA=="},   {"utf-16BE", "hi", "AGgAaQ=="},
        {"iso-8859-1", "h€", "aD8="},   {"us-ascii", "hé", "aD8="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalDataUtils::EncodeBase64(c.encoding, c.text), c.base64) << c.encoding;
    EXPECT_THROW(LocalDataUtils::EncodeBase64("klingon", "x"), std::invalid_argument);
}

TEST_F(KeysTest, UserDataKeysTrimAndCountUtf16Units) {
    // abc: bytes 61 62 63, inverted 9E 9D 9C, MD5 of the text "9E9D9C".
    EXPECT_EQ(LocalDataUtils::CalcUserDataKey("abc"), "a0fb89bf19a3f78d67c8344f2901ecd2");
    // Trimming covers the ideographic space as well as tabs and line breaks.
    EXPECT_EQ(LocalDataUtils::CalcUserDataKey(" \t abc\u3000\n"), LocalDataUtils::CalcUserDataKey("abc"));
    EXPECT_FALSE(LocalDataUtils::CalcUserDataKey(""));
    // Nothing is left once the no-break space is trimmed too, so there is no key.
    EXPECT_FALSE(LocalDataUtils::CalcUserDataKey("   \u00A0 "));
    // The limit is 128 units: 128 letters pass and 129 fail.
    EXPECT_TRUE(LocalDataUtils::CalcUserDataKey(std::string(128, 'k')));
    EXPECT_FALSE(LocalDataUtils::CalcUserDataKey(std::string(129, 'k')));
    EXPECT_TRUE(LocalDataUtils::CalcUserDataKey(" " + std::string(128, 'k') + " "))
        << "counted after trimming";
    std::string emoji = "\U0001F600";  // two UTF-16 units
    std::string e64, e65;
    // 64 emoji make 64 * 2 = 128 units and just fit, though they take 256 bytes; the added letter
    // makes 129.
    for (int i = 0; i < 64; ++i) e64 += emoji;
    e65 = e64 + "k";
    EXPECT_TRUE(LocalDataUtils::CalcUserDataKey(e64));
    EXPECT_FALSE(LocalDataUtils::CalcUserDataKey(e65));
    std::string cjk;
    for (int i = 0; i < 128; ++i) cjk += "中";  // 384 bytes, 128 units
    EXPECT_TRUE(LocalDataUtils::CalcUserDataKey(cjk));
}

// Damaged text reads as the platform's decoder reads it: one U+FFFD for each ill-formed part, so a
// key or an encoding derived from it matches what the other side derives.
TEST_F(KeysTest, DamagedTextReadsAsOneReplacementPerIllFormedPart) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string damaged, read;
    } cases[] = {
        {"ab\xF0\x9F\x98", "ab" + replacement},  // an emoji cut short
        {"\xE6\x97"
         "cd",
         replacement + "cd"},                                              // a character cut short
        {"\xC0\x80x", replacement + replacement + "x"},                    // an overlong NUL
        {"\xED\xA0\x80y", replacement + replacement + replacement + "y"},  // a surrogate
    };
    // Damaged and repaired text must agree in each derived form, so the repair has to come before
    // hashing and encoding alike.
    for (const auto& c : cases) {
        EXPECT_EQ(LocalDataUtils::CalcUserDataKey(c.damaged), LocalDataUtils::CalcUserDataKey(c.read))
            << c.read;
        EXPECT_EQ(LocalDataUtils::EncodeBase64("utf-8", c.damaged),
                  LocalDataUtils::EncodeBase64("utf-8", c.read));
        EXPECT_EQ(LocalDataUtils::EncodeBase64("utf-16", c.damaged),
                  LocalDataUtils::EncodeBase64("utf-16", c.read));
    }
}

TEST_F(KeysTest, PathsComeFromTheEngineFolders) {
    EXPECT_EQ(ResourcePath::localPath(), data.string() + "/");
    EXPECT_EQ(ResourcePath::localUrl(), "file://" + data.string() + "/");
    const std::string raw = (root / "app" / "ReadOnlyData").string() + "/";
    EXPECT_EQ(ResourcePath::rawPath(), raw);
    EXPECT_EQ(ResourcePath::rawUrl(), "file://" + raw);
    EXPECT_EQ(ResourcePath::FashionDir(), "Fashion/");
    EXPECT_EQ(ResourcePath::VFXDir(), "VFX/");
    EXPECT_EQ(ResourcePath::JSONDir(), "JSON/");
    EXPECT_EQ(ResourcePath::AnimatorDir(), "Animator/");
    EXPECT_EQ(LocalDataUtils::JsonPath<PathProbe>(), data / "PathProbe.json");
    EXPECT_EQ(logs, std::vector<std::string>{}) << "computed in SetUp, before the log hook";

    // Changing the platform alone does not alter the stored paths; Refresh works them out again
    // and logs the local one.
    Engine::Application::setPlatform(Engine::AppPlatform::Android);
    ResourcePath::Refresh();
    EXPECT_EQ(ResourcePath::rawUrl(), "jar:file://" + raw);
    EXPECT_EQ(logs, std::vector<std::string>{"Log: Init Local Path:" + data.string() + "/"});

    Engine::Application::setPlatform(Engine::AppPlatform::Windows);
    ResourcePath::Refresh();
    EXPECT_EQ(ResourcePath::localPath(), (root / "app" / "LocalOutput").string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(root / "app" / "LocalOutput"));

    // The accessor returns a reference to the stored path, and BinPath reads it at the time of the
    // call, so the new folder applies without a Refresh.
    ResourcePath::localPath() = data.string() + "/other/";
    EXPECT_EQ(LocalDataUtils::BinPath<PathProbe>(), data / "other" / "PathProbe.bin") << "assignable";
}

}  // namespace
