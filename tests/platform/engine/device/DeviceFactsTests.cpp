// Device facts: read from a machine's files, set by a host, and the device id kept in preferences.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/Application.h"
#include "platform/engine/Preferences.h"
#include "platform/engine/RecordWriter.h"
#include "platform/engine/Runtime.h"
#include "tests/platform/engine/DataFolderTest.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// Checks where device facts come from and how long they last. Write builds a made-up machine under
// the fixture's `dir`, and DeviceFacts::ReadFromMachine is given that folder as its root in place
// of the real one. Other cases set facts through Application, where they hold until Runtime is
// reset, or leave them unset so that a device id is made and stored in Preferences. Application,
// Preferences and Runtime are shared by the whole process, so the order of setting, reloading and
// resetting matters in these cases.
class DeviceFactsTest : public DataFolderTest {
  protected:
    // The parent folders are made first because ofstream does not create them. An existing file is
    // replaced.
    void Write(const fs::path& rel, const std::string& text) {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel) << text;
    }
};

TEST_F(DeviceFactsTest, MachineFilesGiveModelProcessorAndMemory) {
    Write("machine/sys/class/dmi/id/product_name", "Board 7 Pro\n");
    // The two processors differ only in number and clock. The expected 2401 comes from 2400.512
    // rather than 800.000, and is rounded, not truncated.
    Write("machine/proc/cpuinfo",
          "processor\t: 0\nvendor_id\t: SomeVendor\nmodel name\t: Example CPU 3000 @ 2.40GHz\n"
          "cpu MHz\t\t: 2400.512\n\nprocessor\t: 1\nmodel name\t: Example CPU 3000 @ 2.40GHz\ncpu MHz\t\t: "
          "800.000\n");
    Write("machine/proc/meminfo", "MemTotal:       16318480 kB\nMemFree:         1234 kB\n");
    auto f = DeviceFacts::ReadFromMachine((dir / "machine").string());
    EXPECT_EQ(f.deviceModel, "Board 7 Pro");
    EXPECT_EQ(f.processorType, "Example CPU 3000 @ 2.40GHz");
    EXPECT_EQ(f.processorFrequency, 2401);
    // 16318480 / 1024 is 15936.02, and the fraction is dropped.
    EXPECT_EQ(f.systemMemorySize, 15936);  // 16318480 kB in MB
    // The count is only required to be positive, not to match the two processors in the file.
    EXPECT_GT(f.processorCount, 0);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(f.operatingSystem.rfind("Linux ", 0), 0u) << f.operatingSystem;
    EXPECT_EQ(f.graphicsDeviceName, "Null Device");
    EXPECT_EQ(f.screenWidth, 1920);
    EXPECT_EQ(f.screenHeight, 1080);
    EXPECT_EQ(f.screenDpi, 96.0f);
}

TEST_F(DeviceFactsTest, UnreadableFilesLeaveNeutralValues) {
    // The label is there but no number follows it, which must read as 0, just like a file that is
    // absent.
    Write("empty/proc/meminfo", "MemTotal: lots\n");
    auto f = DeviceFacts::ReadFromMachine((dir / "empty").string());
    EXPECT_EQ(f.processorType, "");
    EXPECT_EQ(f.processorFrequency, 0);
    EXPECT_EQ(f.systemMemorySize, 0);
    EXPECT_FALSE(f.deviceModel.empty()) << "falls back to the machine type";
}

TEST_F(DeviceFactsTest, HostSetFactsHoldUntilReset) {
    DeviceFacts phone;
    phone.deviceModel = "Phone X";
    phone.operatingSystem = "Android OS 13 / API-33";
    phone.screenWidth = 1080;
    phone.screenHeight = 2400;
    phone.screenDpi = 420;
    phone.deviceUniqueIdentifier = "abc";
    Application::setDevice(phone);
    EXPECT_EQ(Application::device().deviceModel, "Phone X");
    EXPECT_EQ(Application::deviceUniqueIdentifier(), "abc");
    // An id given by the host takes precedence, and asking for it must not write one into the
    // preferences.
    EXPECT_FALSE(Preferences::HasKey(Application::kDeviceIdKey)) << "a set id is not stored";
    Runtime::Get().Reset();
    // After the reset the model is again the one read from the real machine, since no root folder
    // is passed here.
    EXPECT_EQ(Application::device().deviceModel, DeviceFacts::ReadFromMachine().deviceModel);
}

TEST_F(DeviceFactsTest, DeviceIdIsMadeOnceAndKeptAcrossRestarts) {
    std::string id = Application::deviceUniqueIdentifier();
    EXPECT_EQ(id.size(), 32u);
    // npos means that no character falls outside the set, so the id is 32 lower-case hex digits,
    // or 128 bits.
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(Application::deviceUniqueIdentifier(), id);
    RecordWriter::Flush();  // no frame ran: only a save handed over at once is written by now
    EXPECT_TRUE(fs::exists(dir / "prefs.json")) << "stored at once, not at the next frame end";

    Preferences::Reload();  // as a new process would
    EXPECT_EQ(Application::deviceUniqueIdentifier(), id);

    // Another installation (another data folder) gets its own id.
    fs::create_directories(dir / "other");
    // No Reload follows: changing the folder is enough for the id stored in the first one to be
    // left behind.
    Application::setPersistentDataFolder((dir / "other").string());
    EXPECT_NE(Application::deviceUniqueIdentifier(), id);
}

TEST_F(DeviceFactsTest, PropertiesListEveryFactInOrder) {
    // Facts not set here keep their defaults and are still listed, so the list has the same length
    // whatever is known.
    DeviceFacts d;
    d.deviceModel = "M";
    d.systemMemorySize = 2048;
    d.screenDpi = 326.5f;
    d.deviceUniqueIdentifier = "id1";
    Application::setDevice(d);
    auto props = Application::DeviceProperties();
    std::vector<std::string> names;
    for (auto& [n, v] : props) names.push_back(n);
    EXPECT_EQ(names,
              (std::vector<std::string>{"deviceModel", "deviceUniqueIdentifier", "operatingSystem",
                                        "processorType", "processorCount", "processorFrequency",
                                        "systemMemorySize", "graphicsDeviceName", "graphicsDeviceVendor",
                                        "graphicsMemorySize", "screenWidth", "screenHeight", "screenDpi"}));
    // The positions follow the name list above: 6 is systemMemorySize and 12 is screenDpi. Numbers
    // arrive as text without padding, so 326.5f reads "326.5". Inserting a fact shifts the later
    // positions.
    EXPECT_EQ(props[0].second, "M");
    EXPECT_EQ(props[1].second, "id1");
    EXPECT_EQ(props[6].second, "2048");
    EXPECT_EQ(props[12].second, "326.5");
}

TEST(AppPlatformNames, WebPlayerSitsBesideTheOthers) {
    // The number is pinned as well as the name, so moving the enumerator to another value fails
    // here.
    EXPECT_EQ(static_cast<int>(AppPlatform::WebPlayer), 17);
    EXPECT_EQ(EnumValueName(AppPlatform::WebPlayer), "WebPlayer");
    EXPECT_EQ(EnumFromName<AppPlatform>("Android"), AppPlatform::Android);
    Application::setPlatform(AppPlatform::WebPlayer);
    EXPECT_EQ(Application::platform(), AppPlatform::WebPlayer);
    // The platform was set for the whole process and this test has no fixture to undo it, so it
    // resets the runtime itself.
    Runtime::Get().Reset();
}

}  // namespace
