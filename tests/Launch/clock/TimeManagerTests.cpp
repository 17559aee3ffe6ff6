/*
 * Checks the launch clock's stored record, day turns, callbacks and tick arithmetic against a
 * device time that the tests set by hand. The fixture feeds the clock from its own time value; a
 * test moves that value and then steps engine frames, so the clock sees the change. Anything a
 * test stores must be written before Init, which loads the record. A new process is played by
 * resetting the engine while the preferences folder stays. Expected tick values come from a
 * separate calendar calculation, not from the code under test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Launch/TimeManager.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Preferences.h"
#include "platform/engine/Runtime.h"

using namespace std::chrono;

namespace {

// A tick is 100 nanoseconds, so a second has ten million of them.
constexpr std::int64_t kTick = 10000000;
constexpr std::int64_t kDay = kTick * 86400;
// The preferences key of the clock record. Tests write under it before a launch and read the saved
// text back through it.
const char* kKey = "mLocalKeyOfTimeLocal===";

// Local wall-clock ticks of a civil date and time, straight from the definition.
std::int64_t LocalTicks(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    // Day 0 is 1 January of year 1. For 1 January 1970 this gives 719162 days, or
    // 621355968000000000 ticks, the constant used in the arithmetic test below.
    auto days = (sys_days{year{y} / month{mo} / day{d}} - sys_days{year{1} / January / 1}).count();
    return days * kDay + ((h * 60LL + mi) * 60 + s) * kTick;
}

class TimeManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // POSIX zone strings count hours west of Greenwich as positive, so "-8" is eight hours
        // ahead of UTC.
        UseZone("CST-8");  // UTC+8, no daylight saving
        std::string tmpl = (std::filesystem::temp_directory_path() / "clock-XXXXXX").string();
        // mkdtemp replaces the six X's in the string itself, so the string holds the real folder
        // name only after this call.
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = tmpl;
        Restart();
        // The source reads the member each time it is asked, so a test only has to assign a new
        // time. It is set once and stays in force across Restart.
        TimeManager::SetNowSource([this] { return now; });
    }
    void TearDown() override {
        // The log listener and the time source both point at this fixture, so both are taken out
        // before it is destroyed.
        Engine::Log::messageReceived().Clear();
        Engine::Runtime::Get().Reset();
        TimeManager::SetNowSource(nullptr);
        std::filesystem::remove_all(dir);
    }
    static void UseZone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    // A new process: the engine's state goes, the preferences file stays.
    void Restart() {
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(false);
        Engine::Application::setPersistentDataFolder(dir.string());
        // Cleared first so that repeated restarts leave one listener. With two, each message would
        // be stored twice and the tests that expect exactly one line would fail.
        Engine::Log::messageReceived().Clear();
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType t) {
                logs.push_back(std::string(Engine::Log::TypeName(t)) + ": " + m);
            });
    }
    // Sets the device clock to a local (UTC+8) date and time.
    void SetLocal(int y, unsigned mo, unsigned d, int h, int mi, int s) {
        // Local time less eight hours is UTC: 09:30 becomes 01:30. This holds only in the
        // fixture's zone, so the daylight saving test sets the time directly.
        now = sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} - hours{8};
    }
    // Starts the clock as the game does: the instance exists first, without a record, and Init
    // loads or creates it. Stored text and device time must be in place before this call.
    TimeManager* Launch() {
        TimeManager* tm = TimeManager::Instance();
        EXPECT_TRUE(tm);
        EXPECT_FALSE(tm->UserTimeLocal()) << "the creation hook does not start the clock";
        tm->Init();
        return tm;
    }
    // One second passes on the device and in the game (four frames of 0.25 s).
    void Second() {
        // The device time moves first, so the frames that follow see the new second. Four steps of
        // 0.25 add up to exactly 1 in binary, so the per-second work runs once, with no rounding
        // drift.
        now += seconds{1};
        for (int i = 0; i < 4; ++i) Engine::Runtime::Get().Step(0.25);
    }
    std::string Stored() { return Engine::Preferences::GetString(kKey); }

    std::filesystem::path dir;
    system_clock::time_point now;
    std::vector<std::string> logs;
};

TEST_F(TimeManagerTest, FirstLaunchStartsAFreshRecord) {
    SetLocal(2024, 3, 10, 9, 30, 0);
    TimeManager* tm = Launch();
    const std::int64_t t = LocalTicks(2024, 3, 10, 9, 30, 0);
    const std::int64_t utc = LocalTicks(2024, 3, 10, 1, 30, 0);
    auto* r = tm->UserTimeLocal();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mFirstLoginTicks, t);
    EXPECT_EQ(r->mLastLoginTicks, t);
    EXPECT_EQ(r->mLastQuitGameTicks, t);
    EXPECT_EQ(r->mLastLoginTicksUTC, utc) << "from the UTC clock";
    // Compares the whole text, so a renamed, reordered or added member fails here. Member names
    // matter most, since records already on a device are read by them.
    EXPECT_EQ(Stored(),
              "{\"mFirstLoginTicks\":" + std::to_string(t) + ",\"mLastLoginTicks\":" + std::to_string(t) +
                  ",\"mLastQuitGameTicks\":" + std::to_string(t) +
                  ",\"mTotalDaysOfLogin\":1,\"mTotalDaysOfRegistration\":1,\"mLastLoginTicksUTC\":" +
                  std::to_string(utc) + ",\"mTotalDaysOfLoginUTC\":1,\"mTotalDaysOfRegistrationUTC\":1}");
    EXPECT_TRUE(Engine::Application::runInBackground());
    EXPECT_FALSE(tm->mIsNewDay);
    // From 09:30 to midnight is 50400 + 1740 + 60 = 52200 seconds, or 14.5 hours.
    EXPECT_EQ(tm->mLeftSecondToday, (23 - 9) * 3600 + (59 - 30) * 60 + 60);
    EXPECT_EQ(tm->GetNowTicks(), t);
    // A fresh record takes the current time as its last quit, so no time has been spent away.
    EXPECT_EQ(tm->GetOfflineTime(), 0);
}

TEST_F(TimeManagerTest, TheDayTurnsAt235959) {
    SetLocal(2024, 3, 10, 23, 59, 57);
    TimeManager* tm = Launch();
    int acrossDay = 0;
    std::vector<int> left;
    // Kept in a variable because the same object is needed again to remove it.
    TimeManager::Action across = [&] { ++acrossDay; };
    tm->AddAcrossDayAction(across);
    tm->AddAcrossDayAction(across);  // once only
    TimeManager::SecondAction perSecond = [&](int s) { left.push_back(s); };
    tm->AddPerSecondAction(perSecond);
    tm->AddPerSecondAction(perSecond);

    Second();  // 23:59:58
    EXPECT_EQ(acrossDay, 0);
    const std::string beforeTurn = Stored();
    Second();  // 23:59:59: the day number with its +1 changes now
    EXPECT_EQ(acrossDay, 1);
    EXPECT_TRUE(tm->mIsNewDay);
    const std::int64_t turn = LocalTicks(2024, 3, 10, 23, 59, 59);
    auto* r = tm->UserTimeLocal();
    EXPECT_EQ(r->mTotalDaysOfLogin, 2);
    EXPECT_EQ(r->mTotalDaysOfRegistration, 2);
    EXPECT_EQ(r->mLastLoginTicks, turn);
    EXPECT_EQ(r->mLastQuitGameTicks, turn);
    EXPECT_NE(Stored(), beforeTurn) << "saved at that step";
    EXPECT_NE(Stored().find("\"mTotalDaysOfLogin\":2"), std::string::npos);
    Second();  // 00:00:00
    Second();  // 00:00:01
    EXPECT_EQ(acrossDay, 1);
    EXPECT_FALSE(tm->mIsNewDay);
    // Seconds left until midnight: 2 at 23:59:58, 1 at 23:59:59, then a full 86400 at 00:00:00.
    // This countdown turns at midnight, one second after the day number does.
    EXPECT_EQ(left, (std::vector<int>{2, 1, 86400, 86399})) << "registered after the first tail, at Init";

    tm->RemoveAcrossDayAction(across);
    tm->RemovePerSecondAction(perSecond);
    // With both callbacks removed, a day later the record still counts a third login day. The
    // count does not depend on anyone listening.
    now += hours{24};
    Second();
    EXPECT_EQ(acrossDay, 1);
    EXPECT_EQ(left.size(), 4u);
    EXPECT_EQ(r->mTotalDaysOfLogin, 3);
}

TEST_F(TimeManagerTest, SpecialHoursStartTheirDayAtTheirHour) {
    SetLocal(2024, 3, 10, 23, 59, 58);
    TimeManager* tm = Launch();
    int five = 0, midnight = 0;
    TimeManager::Action atFive = [&] { ++five; };
    tm->AddSpAcrossDayAction(5, atFive);
    // Unlike the two lists in the test above, this one keeps duplicates, and each entry is called
    // and removed separately.
    tm->AddSpAcrossDayAction(5, atFive);  // twice: called twice
    tm->AddSpAcrossDayAction(0, [&] { ++midnight; });
    Second();  // 23:59:59
    EXPECT_EQ(midnight, 0) << "special hours have no +1 rule";
    Second();  // 00:00:00
    EXPECT_EQ(midnight, 1);
    EXPECT_EQ(five, 0);
    // The jump stays within the day that began at 05:00 on 10 March, so the next second must not
    // call anything for hour 5.
    SetLocal(2024, 3, 11, 4, 59, 58);
    Second();  // 04:59:59
    EXPECT_EQ(five, 0);
    Second();  // 05:00:00
    EXPECT_EQ(five, 2);
    Second();
    EXPECT_EQ(five, 2);
    tm->RemoveSpAcrossDayAction(5, atFive);
    tm->RemoveSpAcrossDayAction(7, atFive);  // no such key: nothing
    now += hours{24};
    Second();
    // Two calls before plus one now: removal took out one of the two equal entries, and the
    // unknown hour 7 changed nothing.
    EXPECT_EQ(five, 3) << "one of the two entries removed";
    EXPECT_EQ(midnight, 2);
}

TEST_F(TimeManagerTest, ALaunchFiveDaysLater) {
    SetLocal(2024, 3, 10, 10, 0, 0);
    TimeManager* tm = Launch();
    Second();
    SetLocal(2024, 3, 10, 12, 0, 0);
    Engine::Runtime::Get().SetPaused(true);  // to the background: counts as a quit
    EXPECT_EQ(tm->UserTimeLocal()->mLastQuitGameTicks, LocalTicks(2024, 3, 10, 12, 0, 0));
    Engine::Runtime::Get().Step(0.01);  // the preferences reach their file

    Restart();
    SetLocal(2024, 3, 15, 12, 0, 0);
    tm = Launch();
    auto* r = tm->UserTimeLocal();
    EXPECT_EQ(r->mTotalDaysOfLogin, 2) << "one more login day, however many days passed";
    // Both end days count: 10 to 15 March is six days. In UTC the launches fall on the same two
    // dates, so those counts agree.
    EXPECT_EQ(r->mTotalDaysOfRegistration, 6);
    EXPECT_EQ(r->mTotalDaysOfLoginUTC, 2);
    EXPECT_EQ(r->mTotalDaysOfRegistrationUTC, 6);
    EXPECT_EQ(r->mFirstLoginTicks, LocalTicks(2024, 3, 10, 10, 0, 0));
    EXPECT_EQ(r->mLastLoginTicks, LocalTicks(2024, 3, 15, 12, 0, 0));
    // Measured from the pause at 12:00, not from the launch at 10:00, which gives exactly five
    // days.
    EXPECT_EQ(tm->GetOfflineTime(), 5 * 86400);
    EXPECT_TRUE(tm->mIsNewDay);
    Second();
    EXPECT_FALSE(tm->mIsNewDay) << "only until the first step";
}

TEST_F(TimeManagerTest, AKilledRunCountsFromItsLastLoginAndQuitIsRecorded) {
    SetLocal(2024, 3, 10, 10, 0, 0);
    // The stored quit time lies before the last login, as it would after a run that ended without
    // recording its quit. The clock then counts from the login at 09:00, an hour before this
    // launch.
    Engine::Preferences::SetString(
        kKey, "{\"mFirstLoginTicks\":" + std::to_string(LocalTicks(2024, 3, 1, 8, 0, 0)) +
                  ",\"mLastLoginTicks\":" + std::to_string(LocalTicks(2024, 3, 10, 9, 0, 0)) +
                  ",\"mLastQuitGameTicks\":" + std::to_string(LocalTicks(2024, 3, 9, 0, 0, 0)) +
                  ",\"mTotalDaysOfLogin\":4}");
    TimeManager* tm = Launch();
    auto* r = tm->UserTimeLocal();
    EXPECT_EQ(tm->GetOfflineTime(), 3600) << "quit time raised to the last login";
    EXPECT_EQ(r->mTotalDaysOfLogin, 4) << "same day";
    // 1 March to 10 March, both days counted.
    EXPECT_EQ(r->mTotalDaysOfRegistration, 10);
    EXPECT_EQ(r->mTotalDaysOfLoginUTC, 1) << "absent members take fresh values";

    SetLocal(2024, 3, 10, 11, 0, 0);
    Engine::Application::Quit();
    Engine::Runtime::Get().Step(0.01);
    const std::int64_t quit = LocalTicks(2024, 3, 10, 11, 0, 0);
    EXPECT_EQ(r->mLastQuitGameTicks, quit);
    // Quitting moves the quit time only; the login time stays at the 10:00 launch.
    EXPECT_EQ(r->mLastLoginTicks, LocalTicks(2024, 3, 10, 10, 0, 0));
    EXPECT_NE(std::find(logs.begin(), logs.end(), "Log: 退出游戏时间：" + std::to_string(quit)), logs.end());
    EXPECT_NE(Stored().find("\"mLastQuitGameTicks\":" + std::to_string(quit)), std::string::npos);

    SetLocal(2024, 3, 9, 0, 0, 0);  // the clock went backwards
    // The current time is now earlier than the quit time, and the difference is held at zero
    // instead of going negative.
    EXPECT_EQ(tm->GetOfflineTime(), 0);
}

TEST_F(TimeManagerTest, AnUnreadableStoredRecordStartsFresh) {
    // Three ways to fail: text that is not JSON, JSON that is not an object, and a member of the
    // wrong type.
    for (const char* stored : {"{not json", "[1,2]", "{\"mTotalDaysOfLogin\":\"many\"}"}) {
        Restart();
        SetLocal(2024, 3, 10, 10, 0, 0);
        Engine::Preferences::SetString(kKey, stored);
        // Emptied just before the launch, so the count below covers the launch alone.
        logs.clear();
        TimeManager* tm = Launch();
        EXPECT_EQ(tm->UserTimeLocal()->mTotalDaysOfLogin, 1) << stored;
        EXPECT_EQ(tm->UserTimeLocal()->mFirstLoginTicks, LocalTicks(2024, 3, 10, 10, 0, 0)) << stored;
        ASSERT_EQ(logs.size(), 1u) << stored;
        EXPECT_EQ(logs[0].rfind("Error: TimeManager: the stored clock record cannot be read", 0), 0u)
            << logs[0];
        // The bad text is overwritten at once, so the next launch does not meet it again.
        EXPECT_NE(Stored(), stored);
    }
}

TEST_F(TimeManagerTest, StoredValuesAtTheEdgesOfTheirRange) {
    // Tick values no date-time can hold make the record unreadable.
    const std::string kHuge = "9223372036854775807", kLowest = "-9223372036854775808";
    // Each tick member is tried alone with each bad value, nine launches in all. One bad member is
    // enough to drop the whole record, so the first login becomes the present moment.
    for (const char* member : {"mFirstLoginTicks", "mLastLoginTicks", "mLastQuitGameTicks"}) {
        for (const std::string& value : {kHuge, kLowest, std::string("-1")}) {
            Restart();
            SetLocal(2024, 3, 10, 10, 0, 0);
            Engine::Preferences::SetString(kKey, "{\"" + std::string(member) + "\":" + value + "}");
            logs.clear();
            TimeManager* tm = Launch();
            EXPECT_EQ(tm->UserTimeLocal()->mFirstLoginTicks, LocalTicks(2024, 3, 10, 10, 0, 0))
                << member << "=" << value;
            EXPECT_EQ(tm->GetOfflineTime(), 0) << member << "=" << value;
            ASSERT_EQ(logs.size(), 1u) << member << "=" << value;
            EXPECT_NE(logs[0].find("tick value out of range"), std::string::npos) << logs[0];
        }
    }

    // Day counts at their maximum: the UTC count turns to 1, the local one wraps as it always did.
    Restart();
    SetLocal(2024, 3, 10, 10, 0, 0);
    const std::int64_t before = LocalTicks(2024, 3, 9, 10, 0, 0);
    // Both last logins lie one day back, so each login count has to go up by one from its maximum.
    // The UTC time is the local one less eight hours.
    Engine::Preferences::SetString(
        kKey, "{\"mFirstLoginTicks\":" + std::to_string(before) + ",\"mLastLoginTicks\":" +
                  std::to_string(before) + ",\"mLastQuitGameTicks\":" + std::to_string(before) +
                  ",\"mTotalDaysOfLogin\":2147483647,\"mLastLoginTicksUTC\":" +
                  std::to_string(before - 8 * 3600 * kTick) + ",\"mTotalDaysOfLoginUTC\":" + kHuge + "}");
    TimeManager* tm = Launch();
    EXPECT_EQ(tm->UserTimeLocal()->mTotalDaysOfLoginUTC, 1);
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot
    // be written as a plain int literal.
    EXPECT_EQ(tm->UserTimeLocal()->mTotalDaysOfLogin, -2147483647 - 1);
    EXPECT_EQ(tm->UserTimeLocal()->mTotalDaysOfRegistration, 2);
}

TEST_F(TimeManagerTest, FailingCallbacksAreLoggedAndTheRestRun) {
    // One second later it is 23:59:59, so the day callbacks and the per-second callbacks both run
    // in the same step, the day ones first.
    SetLocal(2024, 3, 10, 23, 59, 58);
    TimeManager* tm = Launch();
    std::vector<std::string> ran;
    // The throwing callback is registered ahead of the good one in each list, so the good one runs
    // only if the failure is caught per callback.
    tm->AddAcrossDayAction([] { throw std::runtime_error("boom"); });
    tm->AddAcrossDayAction([&] { ran.push_back("day"); });
    tm->AddPerSecondAction([](int) { throw std::runtime_error("tick"); });
    tm->AddPerSecondAction([&](int) { ran.push_back("second"); });
    logs.clear();
    Second();
    EXPECT_EQ(ran, (std::vector<std::string>{"day", "second"}));
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].rfind("Error: TimeManager.DoAcrossDayActions: msg=boom \n stack=", 0), 0u) << logs[0];
    EXPECT_EQ(logs[1].rfind("Error: TimeManager.DoPerSecondActions: msg=tick \n stack=", 0), 0u) << logs[1];
}

TEST_F(TimeManagerTest, DayArithmetic) {
    EXPECT_EQ(TimeManager::GetDayValueFromUnixTime(86399), 0);
    EXPECT_EQ(TimeManager::GetDayValueFromUnixTime(86400), 1);
    // The modified day adds one second before dividing: 86399 + 1 is a full day, while 86398 + 1
    // is not.
    EXPECT_EQ(TimeEx(86399, 0).GetDayModified(), 1);
    EXPECT_EQ(TimeEx(86398, 0).GetDayModified(), 0);
    EXPECT_EQ(TimeEx(86399, 0).GetDay(), 0);
    EXPECT_EQ(TimeEx(90000, 3600).GetDayModified(), 1);
    // Same day by the modified number, which is 1 for both; the plain day numbers would be 0 and
    // 1.
    EXPECT_TRUE(TimeEx(86399, 0).SameDay(TimeEx(100000, 0)));
    // The tick value is the start of 1970, so only the offset is left.
    EXPECT_EQ(TimeManager::GetTargetUnixTime(621355968000000000, 3600), 3600);
    EXPECT_EQ(TimeManager::GetTargetUnixTime(621355968000000000 + 15000000, 0), 1) << "1.5 s floors to 1";
    // floor(seconds + offset) with the fraction of the tick value counted: {ticks after 1970, offset,
    // result}.
    struct Case {
        std::int64_t ticks;
        double offset;
        std::int64_t unix;
    };
    // 1.5 s plus 0.5 is 2; flooring before adding the offset would give 1. Half a second before
    // 1970 floors to -1, not 0, and 9.9999999 s plus 28800 gives 28809 with no rounding up.
    for (const Case& c :
         {Case{15000000, 0.5, 2}, Case{15000000, -0.5, 1}, Case{15000000, 0.4, 1}, Case{-5000000, 0, -1},
          Case{-5000000, 0.5, 0}, Case{0, -3600, -3600}, Case{99999999, 28800, 28809}})
        EXPECT_EQ(TimeManager::GetTargetUnixTime(621355968000000000 + c.ticks, c.offset), c.unix)
            << c.ticks << " ticks, offset " << c.offset;
    EXPECT_EQ(TimeManager::ParseSeconds(25000000), 2);
    // Cut toward zero, where a floor would give -1.
    EXPECT_EQ(TimeManager::ParseSeconds(-5), 0);
    EXPECT_TRUE(TimeManager::TimeLocal::IsSameDay(LocalTicks(2024, 1, 1, 0, 0, 0),
                                                  LocalTicks(2024, 1, 1, 23, 59, 59)));
    // With hour 5 the day runs from 05:00:00 to 04:59:59 the next morning, so one second at 05:00
    // separates two days, while two calendar dates can share one.
    EXPECT_FALSE(TimeManager::TimeLocal::CheckIsSpSameDay(5, LocalTicks(2024, 1, 1, 4, 59, 59),
                                                          LocalTicks(2024, 1, 1, 5, 0, 0)));
    EXPECT_TRUE(TimeManager::TimeLocal::CheckIsSpSameDay(5, LocalTicks(2024, 1, 1, 5, 0, 0),
                                                         LocalTicks(2024, 1, 2, 4, 59, 59)));
}

TEST_F(TimeManagerTest, StandardOffsetAndDeviceClockInAZoneWithDaylightSaving) {
    // Five hours behind UTC, with summer time from the second Sunday in March to the first Sunday
    // in November.
    UseZone("EST5EDT,M3.2.0,M11.1.0");
    now = sys_days{2024y / July / 1} + hours{12};  // 08:00 on the device (daylight saving)
    TimeManager* tm = Launch();
    EXPECT_EQ(tm->GetTimeZoneOffsetSeconds(), -18000) << "the standard offset, without daylight saving";
    EXPECT_EQ(tm->GetNowTicks(), LocalTicks(2024, 7, 1, 8, 0, 0));
    EXPECT_EQ(tm->GetUnixTime(0), duration_cast<seconds>(now.time_since_epoch()).count());
    // The standard offset applies even in July, so this reads 07:00 while the device shows 08:00.
    EXPECT_EQ(tm->GetUnixTimeLocal(), duration_cast<seconds>(now.time_since_epoch()).count() - 18000);
    // The login time was taken from the device's wall clock, four hours behind UTC in summer, so
    // it is an hour ahead of the local Unix time above.
    EXPECT_EQ(tm->GetFirstLoginTimeLocal(), duration_cast<seconds>(now.time_since_epoch()).count() - 4 * 3600)
        << "the device's wall-clock time of the first login (08:00) as Unix seconds";
}

}  // namespace
