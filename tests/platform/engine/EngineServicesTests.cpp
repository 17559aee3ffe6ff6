// Engine services around the loop: comparable callbacks, JSON records, preferences, resources.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/Application.h"
#include "platform/engine/AtomicFile.h"
#include "platform/engine/CurlLibrary.h"
#include "platform/engine/Delegate.h"
#include "platform/engine/Preferences.h"
#include "platform/engine/Record.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Runtime.h"
#include "tests/platform/engine/DataFolderTest.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// Checks the services that sit around the frame loop against real process state and real files.
// The delegate cases compare bindings made from Counter, FreeHit and lambdas, then use that
// equality to remove an event handler. Inner, Mode and Outer are declared once as records and go
// to JSON and back through the same field lists. The TempDir cases work in the fixture's `dir`,
// which holds the preferences file, the atomically written file and the resource root. The libcurl
// case inspects the memory map of the whole process, so nothing may have called curl there before
// it runs.
struct Counter {
    int n = 0;
    void Hit(int k) { n += k; }
    void Other(int k) { n -= k; }
};
void FreeHit(int) {}

// libcurl is mapped by the first curl call, not at start-up, and every kind of option argument
// reaches it as given.
TEST(CurlLibrary, TheFirstCurlCallMapsLibcurlAndOptionsReachIt) {
    // Linux lists each mapped file in /proc/self/maps, so a scan for the name sees the library
    // however it was loaded.
    auto mapped = [] {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.find("libcurl") != std::string::npos) return true;
        return false;
    };
    EXPECT_FALSE(mapped()) << "mapped at start-up";
    CURL* easy = curl_easy_init();
    ASSERT_NE(easy, nullptr) << Engine::CurlLibrary::LoadError();
    EXPECT_TRUE(mapped());
    EXPECT_TRUE(Engine::CurlLibrary::Load());
    EXPECT_EQ(Engine::CurlLibrary::LoadError(), "");
    // The unary plus turns the lambda into a plain function pointer. curl_easy_setopt is variadic,
    // so nothing there would convert a closure object.
    auto write = +[](char*, size_t size, size_t n, void*) { return size * n; };
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1:1/a"), CURLE_OK);  // a pointer
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_TIMEOUT, 5L), CURLE_OK);                  // a long
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write), CURLE_OK);         // a function
    // The shift is done on a curl_off_t because 1 << 40 does not fit in an int.
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{1} << 40), CURLE_OK);  // an off_t
    // libcurl takes -1 as "no limit" and refuses anything lower, so this error shows that the
    // negative value arrived intact.
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, -2L), CURLE_BAD_FUNCTION_ARGUMENT)
        << "a long as given";
    char* url = nullptr;
    ASSERT_EQ(curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url), CURLE_OK);
    EXPECT_STREQ(url, "http://127.0.0.1:1/a");
    EXPECT_STREQ(curl_easy_strerror(CURLE_OK), "No error");
    curl_easy_cleanup(easy);
    CURLM* multi = curl_multi_init();
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 4L), CURLM_OK);
    EXPECT_EQ(curl_multi_cleanup(multi), CURLM_OK);
}

TEST(Delegate, EqualityFollowsTargetAndMethod) {
    Counter a, b;
    using D = Delegate<void(int)>;
    EXPECT_EQ(D::Bind(&a, &Counter::Hit), D::Bind(&a, &Counter::Hit));
    EXPECT_FALSE(D::Bind(&a, &Counter::Hit) == D::Bind(&b, &Counter::Hit));
    EXPECT_FALSE(D::Bind(&a, &Counter::Hit) == D::Bind(&a, &Counter::Other));
    EXPECT_EQ(D(&FreeHit), D(&FreeHit));
    D lam = [&](int k) { a.n += k; };
    D copy = lam;
    // The text is the same as for `lam`, but each lambda expression is its own callable. Only a
    // copied delegate compares equal.
    D other = [&](int k) { a.n += k; };
    EXPECT_EQ(lam, copy);
    EXPECT_FALSE(lam == other);

    Event<int> ev;
    ev.Add(D::Bind(&a, &Counter::Hit));
    // Duplicates are kept: two entries with Invoke(1) take a.n from 0 to 2. Remove then drops just
    // one of them, so the next Invoke(1) gives 3.
    ev.Add(D::Bind(&a, &Counter::Hit));
    ev.Invoke(1);
    EXPECT_EQ(a.n, 2);
    EXPECT_TRUE(ev.Remove(D::Bind(&a, &Counter::Hit)));
    ev.Invoke(1);
    EXPECT_EQ(a.n, 3);
}

struct Inner {
    int x = 1;
    QOR_FIELDS(Inner, x)
};
enum class Mode { A = 0, B = 5 };
}  // namespace
// The macro stands at file scope, so the unnamed namespace is closed before it and reopened after
// it.
QOR_ENUM_NAMES(Mode, "Mode", {Mode::A, "A"}, {Mode::B, "B"})
namespace {
struct Outer {
    std::string name = "n";
    bool flag = false;
    int count = 7;
    double ratio = 0.5;
    Mode mode = Mode::A;
    std::vector<Inner> items;
    std::optional<std::vector<std::string>> maybe;
    // The order of this list is the order of the members in the JSON text.
    QOR_FIELDS(Outer, name, flag, count, ratio, mode, items, maybe)
};

TEST(Record, WritesInDeclarationOrderAndReadsBack) {
    Outer o;
    o.items = {{2}, {3}};
    // An enum is written as its number (mode 0) and an empty optional as null. Reading also
    // accepts the enum's name, as "B" below shows.
    Json j = ToJson(o);
    EXPECT_EQ(
        j.dump(),
        R"({"name":"n","flag":false,"count":7,"ratio":0.5,"mode":0,"items":[{"x":2},{"x":3}],"maybe":null})");
    auto back = ParseJson<Outer>(R"({"count":9,"mode":"B","items":[{"x":4}],"maybe":["a"]})");
    EXPECT_EQ(back.name, "n") << "absent members keep their defaults";
    EXPECT_EQ(back.count, 9);
    EXPECT_EQ(back.mode, Mode::B);
    EXPECT_EQ(back.items.size(), 1u);
    ASSERT_TRUE(back.maybe);
    EXPECT_EQ(back.maybe->at(0), "a");
}

TEST(Record, RejectsWrongKindsAndRanges) {
    // Each text breaks one rule: 99999999999 is above the int maximum of 2147483647, 1.5 has a
    // fraction, and the lone brace is not JSON at all, yet it too surfaces as RecordError.
    for (const char* bad : {R"({"count":"7"})", R"({"count":1.5})", R"({"count":99999999999})",
                            R"({"flag":1})", R"({"items":{}})", R"({"mode":"Z"})", R"([1])", "{"}) {
        EXPECT_THROW(ParseJson<Outer>(bad), RecordError) << bad;
    }
    // "Count" matches no field, so its text value is never held against the int type of `count`.
    EXPECT_NO_THROW(ParseJson<Outer>(R"({"Count":"ignored: names are case-sensitive"})"));
}

class TempDir : public DataFolderTest {};

TEST_F(TempDir, PreferencesPersistAcrossReloadsAndSurviveADamagedFile) {
    Preferences::SetString("k", "v");
    Preferences::SetInt("i", 42);
    Preferences::SetFloat("f", 1.5f);
    Runtime::Get().Step(0.016);  // the frame end writes the change
    Preferences::Reload();
    EXPECT_EQ(Preferences::GetString("k"), "v");
    EXPECT_EQ(Preferences::GetInt("i"), 42);
    EXPECT_EQ(Preferences::GetFloat("f"), 1.5f);
    EXPECT_EQ(Preferences::GetInt("k", -1), -1) << "a text is not an int";
    EXPECT_FALSE(Preferences::HasKey("nope"));
    for (auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename(), "prefs.json") << "no temporary left";

    // The unnamed stream is destroyed at the end of the statement, which flushes the text before
    // Reload reads it.
    std::ofstream(dir / "prefs.json") << "{broken";
    Preferences::Reload();
    EXPECT_FALSE(Preferences::HasKey("k"));
}

TEST_F(TempDir, AtomicWriteKeepsOldFileWhenTheWriteFails) {
    auto file = dir / "rec.json";
    AtomicFile::Write(file, "old");
    // Without write permission on the folder no entry can be created or renamed in it, although
    // the existing file could still be opened for writing. The expected failure therefore depends
    // on the write going through a new file.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) {  // root ignores folder permissions
        EXPECT_THROW(AtomicFile::Write(file, "new"), std::runtime_error);
        EXPECT_EQ(AtomicFile::Read(file), "old");
    }
    fs::permissions(dir, fs::perms::owner_all);
    AtomicFile::Write(file, "new");
    EXPECT_EQ(AtomicFile::Read(file), "new");
}

struct Asset : DataAsset {
    int v = 0;
    QOR_FIELDS(Asset, v)
};

TEST_F(TempDir, ResourcesLoadOnceAndRefuseEscapes) {
    Resources::SetRoot(dir);
    std::ofstream(dir / "A.json") << R"({"v":3})";
    auto a = Resources::Load<Asset>("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->v, 3);
    // The same object comes back and the file is not read again, hence the read count of 1 after
    // two loads.
    EXPECT_EQ(Resources::Load<Asset>("A"), a);
    EXPECT_EQ(Resources::ReadCount("A"), 1);
    EXPECT_FALSE(Resources::Load<Asset>("Missing"));
    EXPECT_FALSE(Resources::Load<Asset>("../A"));
    Resources::UnloadAsset(a);
    EXPECT_TRUE(a->IsDestroyed());
    // `a` is still held here, so the new object cannot be mistaken for the old one at a reused
    // address.
    EXPECT_NE(Resources::Load<Asset>("A"), a);
}

}  // namespace
