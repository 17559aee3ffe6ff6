// Loading game code modules from their bytes, the digest check before mapping, the table check,
// look-ups by type and method name, and exceptions of the called code.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/MemoryFile.h"
#include "platform/hotcode/CodeRuntime.h"
#include "platform/hotcode/HotCodeError.h"

using HotCode::CodeRuntime;
using HotCode::HotCodeError;
using Kind = HotCode::HotCodeError::Kind;

namespace {

// An unopenable path fails the test here without ending it, and the result is then an empty
// vector. The stream-buffer iterators copy raw bytes, where formatted reading would skip those
// that look like white space.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines of /proc/self/maps that contain `text`.
int MappingsWith(const std::string& text) {
    // Opened anew on each call, so the count is that of the moment. One loaded library usually
    // shows as several lines, one per segment, so callers compare with zero or with an earlier
    // count, not with a number of modules.
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

// Records the engine log's lines while alive.
class LogLines {
  public:
    LogLines() { Engine::Log::messageReceived().Add(handler_); }
    // The handler holds this object's address, so it has to leave the log before the members are
    // destroyed.
    ~LogLines() { Engine::Log::messageReceived().Remove(handler_); }
    bool Has(const std::string& text) const {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    bool HasPrefix(const std::string& prefix) const {
        // rfind with position 0 can match at the start of the line only, which makes it a
        // starts-with test.
        return std::any_of(lines.begin(), lines.end(), [&](auto& l) { return l.rfind(prefix, 0) == 0; });
    }
    std::vector<std::string> lines;

  private:
    // Keeps the message text alone and drops the second string and the log type, so Has compares
    // whole messages.
    Engine::Event<const std::string&, const std::string&, Engine::LogType>::Handler handler_{
        [this](const std::string& text, const std::string&, Engine::LogType) { lines.push_back(text); }};
};

// The kind of HotCodeError that fn throws, with its error for closer checks.
template <class F>
HotCodeError Thrown(F&& fn) {
    // Only HotCodeError is caught. An exception of another type leaves this function and fails the
    // calling test through gtest.
    try {
        fn();
    } catch (const HotCodeError& e) {
        return e;
    }
    // The failure is recorded here, and the placeholder returned below merely lets the caller
    // finish its checks. Its kind is ModuleLoad, so a kind comparison alone could still match, but
    // the test has failed already.
    ADD_FAILURE() << "no HotCodeError thrown";
    return HotCodeError(Kind::ModuleLoad, "<none>");
}

// Takes the digest from the very bytes it loads, so the digest check passes. Repeated calls give
// the same module, because equal bytes are not loaded twice.
const HotCode::CodeModule& LoadGame() {
    auto bytes = ReadFile(HOTCODE_TEST_GAME);
    return CodeRuntime::LoadModule(bytes, CodeRuntime::Sha256Hex(bytes));
}

}  // namespace

TEST(CodeRuntime, LoadsModuleFromMemoryAndCallsItsStaticMethods) {
    Engine::Log::setEcho(false);
    auto bytes = ReadFile(HOTCODE_TEST_GAME);
    const auto& module = CodeRuntime::LoadModule(bytes, CodeRuntime::Sha256Hex(bytes));
    EXPECT_EQ(module.name(), "TestGame");
    // Compares addresses: the look-up by name has to give the object LoadModule returned, not an
    // equal one.
    EXPECT_EQ(CodeRuntime::FindModule("TestGame"), &module);
    EXPECT_EQ(&CodeRuntime::LoadModule(bytes, CodeRuntime::Sha256Hex(bytes)), &module)
        << "same bytes, same module";
    // Mapped from the sealed memory file, never from the file the bytes were read from.
    EXPECT_GT(MappingsWith("memfd:hotcode-module"), 0);
    EXPECT_EQ(MappingsWith(HOTCODE_TEST_GAME), 0);

    LogLines log;
    module.InvokeStatic("GameApp", "Start");
    EXPECT_TRUE(log.Has("GameApp.Start ran"));

    // Echo reads the size before it appends. Two arguments go in, so the text is "seen 2" and the
    // array ends with three elements. The size check below is an ASSERT because args[2] is read
    // right after it.
    HotCode::ObjectArray args{1, std::string("x")};
    module.InvokeStatic("GameApp", "Echo", args);
    ASSERT_EQ(args.size(), 3u) << "the callee's changes reach the caller";
    EXPECT_EQ(std::any_cast<std::string>(args[2]), "seen 2");
}

// The cases pin the order of the look-up: type, then method name, then uniqueness of that name,
// and the shape last. Names are case-sensitive, as "gameapp" shows. Twice.Start is ambiguous with
// and without the array, although one overload would fit each call, so the shape is not used to
// choose between methods.
TEST(CodeRuntime, LookupsTellMissingAmbiguousAndWrongShapeApart) {
    Engine::Log::setEcho(false);
    const auto& module = LoadGame();
    struct Case {
        const char* type;
        const char* method;
        // Picks the InvokeStatic overload, and with it the needed shape: (object[]) when true, ()
        // when false.
        bool withArray;
        Kind kind;
        // Searched for as a part of the message, so an entry may leave out the rest, as the
        // "gameapp" one leaves out the module name.
        const char* text;
    } cases[] = {
        {"Nope", "Start", false, Kind::TypeNotFound, "type \"Nope\" not found in module \"TestGame\""},
        {"gameapp", "Start", false, Kind::TypeNotFound, "type \"gameapp\" not found"},
        {"GameApp", "Stop", false, Kind::MethodNotFound, "method \"Stop\" not found in type \"GameApp\""},
        {"Twice", "Start", false, Kind::AmbiguousMatch, "more than one method named \"Start\""},
        {"Twice", "Start", true, Kind::AmbiguousMatch, "more than one method named \"Start\""},
        {"InstanceApp", "Start", false, Kind::WrongShape, "InstanceApp.Start: it is an instance method"},
        {"GameApp", "Start", true, Kind::WrongShape, "its shape is (), (object[]) is needed"},
        {"GameApp", "Echo", false, Kind::WrongShape, "its shape is (object[]), () is needed"},
        {"Shapes", "ReturnsInt", false, Kind::WrongShape, "its shape is (other)"},
        {"Shapes", "TakesInt", true, Kind::WrongShape, "its shape is (other)"},
    };
    // Lives across the whole loop, so a single line from a method wrongly run in one of the cases
    // is still there at the end.
    LogLines log;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.method + (c.withArray ? "(object[])" : "()"));
        HotCode::ObjectArray args;
        HotCodeError e = Thrown([&] {
            if (c.withArray)
                module.InvokeStatic(c.type, c.method, args);
            else
                module.InvokeStatic(c.type, c.method);
        });
        EXPECT_EQ(e.kind(), c.kind) << e.what();
        EXPECT_NE(e.message().find(c.text), std::string::npos) << e.message();
        // The runtime's own errors start their full text with "HotCode." and the kind's name. An
        // error of the called method starts with the thrown type's name instead, as the next test
        // shows.
        EXPECT_EQ(e.FullText().rfind(std::string("HotCode.") + HotCodeError::KindName(c.kind) + ": ", 0), 0u);
        EXPECT_NE(e.stackText().find("   at "), std::string::npos);
    }
    // gtest evaluates the streamed part only when the check fails, so front() is not reached while
    // the list is empty.
    EXPECT_TRUE(log.lines.empty()) << "nothing was called: " << log.lines.front();
}

TEST(CodeRuntime, ExceptionOfTheCalledMethodReachesTheCallerWithTypeMessageAndStack) {
    const auto& module = LoadGame();
    // BindAction stands outside Thrown on purpose: a look-up error at this point would fail the
    // test rather than pass for the error of the call.
    auto call = module.BindAction("Vantor2.HotFix.Thrower", "Start");  // binding succeeds; the call throws
    HotCodeError e = Thrown(call);
    EXPECT_EQ(e.kind(), Kind::Invocation);
    EXPECT_EQ(e.typeName(), "Game.BoomError") << "the declared name of the thrown type";
    EXPECT_EQ(e.message(), "boom");
    // The first frame carries the type name from the module's table, not the C++ name
    // Game::Thrower. The closing "at " asks for at least one more frame below it.
    EXPECT_EQ(e.FullText().rfind("Game.BoomError: boom\n   at Vantor2.HotFix.Thrower.Start()\n   at ", 0), 0u)
        << e.FullText();
    // gtest builds the test's name into the class it generates, so finding part of that name shows
    // that the stack goes back to this test body.
    EXPECT_NE(e.stackText().find("ExceptionOfTheCalledMethodReachesTheCaller"), std::string::npos)
        << "the frames that led to the call:\n"
        << e.FullText();
    // Has to be an ASSERT, since rethrowing a null exception_ptr is undefined.
    ASSERT_TRUE(e.inner());
    try {
        // The original exception object travels along. It is caught by its standard base because
        // BoomError is declared only in the module's source.
        std::rethrow_exception(e.inner());
    } catch (const std::runtime_error& inner) {
        EXPECT_STREQ(inner.what(), "boom");
    }

    // A thrown 42 has no what(), so the message stays empty and the type name is all that
    // describes it.
    HotCodeError notStd = Thrown([&] { module.InvokeStatic("Vantor2.HotFix.Thrower", "NotStd"); });
    EXPECT_EQ(notStd.kind(), Kind::Invocation);
    EXPECT_EQ(notStd.typeName(), "int");
    EXPECT_EQ(notStd.message(), "");
}

TEST(CodeRuntime, ModuleChangedByOneByteIsRefusedBeforeItIsMapped) {
    Engine::Log::setEcho(false);
    const auto original = ReadFile(HOTCODE_TEST_TAMPER);
    const std::string marker = "TAMPER-MARKER-0123456789";
    auto at = std::search(original.begin(), original.end(), marker.begin(), marker.end());
    ASSERT_NE(at, original.end());
    auto tampered = original;
    // Turns the leading T of the marker into U. The length and the rest of the library stay the
    // same, so the dynamic loader would still accept it.
    tampered[at - original.begin()] = 'U';

    // Has to listen before the load is tried, because the module logs from its static initialiser,
    // while it is being mapped.
    LogLines log;
    // Compared with a count taken beforehand, not with zero, so modules that are already mapped do
    // not matter.
    const int mappedBefore = MappingsWith("memfd:hotcode-module");
    HotCodeError e = Thrown([&] { CodeRuntime::LoadModule(tampered, CodeRuntime::Sha256Hex(original)); });
    EXPECT_EQ(e.kind(), Kind::ModuleRejected);
    EXPECT_NE(e.message().find("do not match their manifest digest"), std::string::npos) << e.message();
    EXPECT_EQ(MappingsWith("memfd:hotcode-module"), mappedBefore);
    EXPECT_FALSE(log.HasPrefix("tamper module mapped")) << "its initialiser never ran";
    // Holds only while nothing in this process has loaded a module named "Tamper" before, so the
    // successful load has to stay at the end.
    EXPECT_EQ(CodeRuntime::FindModule("Tamper"), nullptr);

    // Empty, too short, one digit short, 64 characters that are not hex, and one digit too long.
    // The bytes are the unchanged ones, so the digest's form is the only reason to refuse.
    for (std::string digest : {std::string(), std::string("abc"), std::string(63, 'a'), std::string(64, 'g'),
                               CodeRuntime::Sha256Hex(original) + "0"}) {
        SCOPED_TRACE(digest);
        EXPECT_EQ(Thrown([&] { CodeRuntime::LoadModule(original, digest); }).kind(), Kind::ModuleRejected);
    }
    EXPECT_FALSE(log.HasPrefix("tamper module mapped"));

    // Control: the changed bytes themselves load once their own digest is given, so only the digest
    // check kept them out above. Upper-case digests are accepted.
    std::string ownDigest = CodeRuntime::Sha256Hex(tampered);
    std::transform(ownDigest.begin(), ownDigest.end(), ownDigest.begin(), ::toupper);
    // Also shows that the refused tries left no module behind under this name, since a name that
    // is taken would be refused.
    EXPECT_EQ(CodeRuntime::LoadModule(tampered, ownDigest).name(), "Tamper");
    EXPECT_TRUE(log.Has("tamper module mapped: UAMPER-MARKER-0123456789"));
}

// A module that already lies in the caller's memory file is mapped as it is, but only once the file
// is sealed against change and its bytes match the digest.
TEST(CodeRuntime, ACallersMemoryFileIsMappedOnlySealedAndMatching) {
    Engine::Log::setEcho(false);
    const auto original = ReadFile(HOTCODE_TEST_TAMPER);
    const std::string marker = "TAMPER-MARKER-0123456789";
    auto at = std::search(original.begin(), original.end(), marker.begin(), marker.end());
    ASSERT_NE(at, original.end());
    auto other = original;
    // V instead of U gives this test a log line of its own, "VAMPER-...", and leaves the
    // original's digest as a well-formed one that does not match.
    other[at - original.begin()] = 'V';
    // Writing comes before sealing, because a sealed file no longer accepts changes.
    auto fileOf = [](const std::vector<uint8_t>& bytes, bool seal) {
        auto file = Engine::MemoryFile::Create("raw-file", bytes.size());
        file->Write(0, bytes);
        if (seal) file->Seal();
        return file;
    };
    // Only the loader maps the file's code executable.
    auto executableMappings = [] {
        // Both the name and the permission column must match. Of a library's several segments the
        // code is the one mapped r-xp, so one loaded module counts as 1.
        std::ifstream maps("/proc/self/maps");
        int n = 0;
        for (std::string line; std::getline(maps, line);)
            if (line.find("memfd:raw-file") != std::string::npos && line.find(" r-xp ") != std::string::npos)
                ++n;
        return n;
    };
    LogLines log;
    struct Case {
        const char* what;
        bool seal;
        std::string digest;
        const char* reason;
    };
    // Each entry has one fault only: the unsealed file comes with its right digest, and the other
    // two files are sealed.
    const Case refused[] = {
        {"unsealed", false, CodeRuntime::Sha256Hex(other), "not sealed"},
        {"other bytes", true, CodeRuntime::Sha256Hex(original), "do not match their manifest digest"},
        {"no digest", true, "", "64 hex digits"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        HotCodeError e = Thrown([&] { CodeRuntime::LoadModule(fileOf(other, c.seal), c.digest); });
        EXPECT_EQ(e.kind(), Kind::ModuleRejected);
        EXPECT_NE(e.message().find(c.reason), std::string::npos) << e.message();
    }
    // The null pointer is spelled with its full type so that the overload taking a memory file is
    // chosen.
    EXPECT_THROW(
        CodeRuntime::LoadModule(std::shared_ptr<const Engine::MemoryFile>(), CodeRuntime::Sha256Hex(other)),
        HotCodeError);
    EXPECT_FALSE(log.HasPrefix("tamper module mapped")) << "its initialiser never ran";
    // Has to stand before the successful load below, which adds an executable mapping of its own.
    EXPECT_EQ(executableMappings(), 0);

    EXPECT_EQ(CodeRuntime::LoadModule(fileOf(other, true), CodeRuntime::Sha256Hex(other)).name(), "Tamper");
    EXPECT_TRUE(log.Has("tamper module mapped: VAMPER-MARKER-0123456789"));
    // The caller's pointer was a temporary and is gone by now, yet the mapping remains.
    EXPECT_EQ(executableMappings(), 1) << "the caller's own file is what is mapped";
}

TEST(CodeRuntime, RefusesWhatTheLoaderOrTheTableCheckRejects) {
    Engine::Log::setEcho(false);
    // Makes sure "TestGame" is taken, which the last case relies on, and comes before the count so
    // that the count includes it.
    LoadGame();
    const std::size_t loadedBefore = CodeRuntime::Modules().size();
    std::vector<std::string> badTables;
    std::stringstream list(HOTCODE_TEST_BAD_TABLES);
    for (std::string path; std::getline(list, path, '|');) badTables.push_back(path);
    // The cases index this list by position, so the paths have to come in the order of BAD_TABLE,
    // 0 to 4.
    ASSERT_EQ(badTables.size(), 5u);

    // The right four-byte signature followed by filler gets past the "not a shared library" check,
    // so the refusal comes from the dynamic loader.
    std::vector<std::uint8_t> elfJunk = {0x7f, 'E', 'L', 'F'};
    elfJunk.resize(4096, 0xAB);
    struct Case {
        std::string label;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"empty", {}, "not a shared library"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "not a shared library"},
        {"elf junk", elfJunk, "the dynamic loader refused the module"},
        {"no table", ReadFile(badTables[0]), "it exports no hotcode_module_table"},
        {"method first", ReadFile(badTables[1]), "method \"Start\" is declared before any type"},
        {"type twice", ReadFile(badTables[2]), "declares type \"GameApp\" twice"},
        {"no name", ReadFile(badTables[3]), "gives no module name"},
        {"name taken", ReadFile(badTables[4]), "a module named \"TestGame\" is already loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The digest belongs to the case's own bytes, so the digest check passes and the kind is
        // ModuleLoad, not ModuleRejected.
        HotCodeError e = Thrown([&] { CodeRuntime::LoadModule(c.bytes, CodeRuntime::Sha256Hex(c.bytes)); });
        EXPECT_EQ(e.kind(), Kind::ModuleLoad);
        EXPECT_NE(e.message().find(c.text), std::string::npos) << e.message();
    }
    EXPECT_EQ(CodeRuntime::Modules().size(), loadedBefore) << "nothing refused is kept";
}
