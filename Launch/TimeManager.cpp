/*
 * Keeps a persisted login record current and turns the device clock into day changes, countdowns
 * and offline time. Init loads the stored record or makes a fresh one, checks it against now,
 * saves it and starts UpdateBySecond. That routine repeats the day check once a second, runs the
 * registered actions and saves when the check has set mNeedSave. Record and clock share state:
 * OnInGame writes the clock's mIsNewDay and mNeedSave, and OnQuitGame copies the clock's
 * mLoginTicks into the record. Quit and pause both end in RecordQuit, whose time GetOfflineTime
 * counts from.
 */
#include "Launch/TimeManager.h"

#include <time.h>

#include <algorithm>
#include <exception>
#include <type_traits>

#include "libbase/DebugUtils.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Preferences.h"

using Qor::Utils::DebugUtils;

namespace {
std::chrono::system_clock::time_point Now() {
    return Engine::DeviceClock::Now();
}

constexpr std::int64_t kTicksPerHour = TimeManager::kTicksPerSecond * 3600;

// Days from 0001-01-01 to the civil date (proleptic Gregorian).
std::int64_t DaysFromYearOne(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    // 1970-01-01 gives 719162 days, and 719162 * kTicksPerDay is exactly TimeEx::kUnixEpochTicks,
    // so local and UTC ticks count from the same origin.
    return (sys_days{year{y} / month{m} / day{d}} - sys_days{year{1} / January / 1}).count();
}

// Rounds toward minus infinity where plain division rounds toward zero: FloorDiv(-7, 2) is -4, not
// -3.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
// n + 1, wrapping at the top of the type (a stored count at its maximum must not overflow).
template <class T>
T Incremented(T n) {
    using U = std::make_unsigned_t<T>;
    // The sum is taken unsigned, where wrapping is defined: a std::int32_t at 2147483647 becomes
    // -2147483648.
    return static_cast<T>(static_cast<U>(n) + U{1});
}
}  // namespace

// ---- TimeLocal ----

TimeManager::TimeLocal TimeManager::TimeLocal::Fresh(std::int64_t now) {
    TimeLocal t;
    t.mFirstLoginTicks = t.mLastLoginTicks = t.mLastQuitGameTicks = now;
    t.mTotalDaysOfLogin = 1;
    t.mTotalDaysOfRegistration = 1;
    t.mLastLoginTicksUTC = UtcNowTicks();
    t.mTotalDaysOfLoginUTC = 1;
    t.mTotalDaysOfRegistrationUTC = 1;
    return t;
}

bool TimeManager::TimeLocal::OnInGame(TimeManager& clock, std::int64_t now) {
    const std::int64_t oSeconds = clock.GetTimeZoneOffsetSeconds();
    const std::int64_t oTicks = oSeconds * kTicksPerSecond;
    // The standard offset is taken off here and added again inside CreateTimeExByTick, so the
    // result is the day number of the wall-clock value itself.
    auto localDay = [&](std::int64_t x) {
        return TimeEx::CreateTimeExByTick(x - oTicks, static_cast<double>(oSeconds), 0).GetDayModified();
    };
    auto utcDay = [](std::int64_t y) { return TimeEx::CreateTimeExByTick(y, 0, 0).GetDayModified(); };

    const std::int64_t nowUtc = now - oTicks;
    const std::int64_t firstUtc = mFirstLoginTicks - oTicks;
    // Both ends count: a first login today gives 1, one yesterday gives 2. With the clock set back
    // before the first login the sum would drop to 0 or less, so 1 is the floor.
    mTotalDaysOfRegistration =
        static_cast<std::int32_t>(std::max<std::int64_t>(localDay(now) - localDay(mFirstLoginTicks) + 1, 1));
    bool result = false;
    // Only a later day counts; a clock set back to an earlier date leaves mLastLoginTicks as it
    // was. On a new day mLastLoginTicks moves to now, so the next check finds the same day and
    // clears mIsNewDay again.
    if (localDay(mLastLoginTicks) < localDay(now)) {
        clock.mIsNewDay = true;
        mTotalDaysOfLogin = Incremented(mTotalDaysOfLogin);
        mLastLoginTicks = now;
        result = true;
    } else {
        clock.mIsNewDay = false;
    }
    if (mLastLoginTicksUTC <= 0) mLastLoginTicksUTC = firstUtc;
    mTotalDaysOfRegistrationUTC = std::max<std::int64_t>(utcDay(nowUtc) - utcDay(firstUtc) + 1, 1);
    bool flag = false;
    if (utcDay(mLastLoginTicksUTC) < utcDay(nowUtc)) {
        mLastLoginTicksUTC = nowUtc;
        mTotalDaysOfLoginUTC = Incremented(mTotalDaysOfLoginUTC);
        if (mTotalDaysOfLoginUTC < 0) mTotalDaysOfLoginUTC = 1;
        flag = true;
    } else if (mTotalDaysOfLoginUTC < 0) {
        mTotalDaysOfLoginUTC = 1;
    }
    // Overwritten by each check rather than added to, so a caller must save before the next one. A
    // change of the UTC day alone sets it while the result stays false: the record is saved, but
    // no across-day action runs.
    clock.mNeedSave = result || flag;
    return result;
}

bool TimeManager::TimeLocal::OnUpdate(TimeManager& clock, std::int64_t now) {
    if (!OnInGame(clock, now)) return false;
    // OnQuitGame writes mLoginTicks back as the last login. Left at yesterday's value, it would
    // make the first check after a pause count the same day a second time.
    clock.mLoginTicks = now;
    mLastLoginTicks = now;
    mLastQuitGameTicks = now;
    return true;
}

void TimeManager::TimeLocal::OnQuitGame(TimeManager& clock) {
    mLastLoginTicks = clock.mLoginTicks;
    mLastQuitGameTicks = LocalNowTicks();
    DebugUtils::Log("退出游戏时间：" + std::to_string(mLastQuitGameTicks));
}

bool TimeManager::TimeLocal::IsSameDay(std::int64_t d1, std::int64_t d2) {
    return FloorDiv(d1, kTicksPerDay) == FloorDiv(d2, kTicksPerDay);
}

bool TimeManager::TimeLocal::CheckIsSpSameDay(int hour, std::int64_t d1, std::int64_t d2) {
    // With hour 5, 04:59:59 becomes 23:59:59 of the day before and 05:00:00 becomes midnight, so
    // the two fall on different dates.
    return IsSameDay(d1 - hour * kTicksPerHour, d2 - hour * kTicksPerHour);
}

// ---- TimeManager ----

TimeManager::TimeManager() {
    // tzset fills the C library's timezone, the seconds west of UTC, so the sign is turned: a zone
    // eight hours east has timezone -28800 and localZone 28800.
    tzset();
    localZone = -static_cast<std::int64_t>(timezone);
}

void TimeManager::OnCreate() {
    creating_ = true;
    MonoSingleton<TimeManager>::OnCreate();
    creating_ = false;
}

void TimeManager::Init() {
    if (creating_) return;
    Engine::Application::setRunInBackground(true);
    const std::int64_t now = LocalNowTicks();
    mLoginTicks = now;
    std::string stored = Engine::Preferences::GetString(mLocalKeyOfTimeLocal, "");
    if (stored.empty()) {
        mTimeLocal = TimeLocal::Fresh(now);
    } else {
        // Filled apart from mTimeLocal, so a failure halfway through reading leaves no half-read
        // record behind.
        TimeLocal record = TimeLocal::Fresh(now);
        bool readable = true;
        try {
            Engine::Json j = Engine::Json::parse(stored);
            if (!j.is_object())
                throw Engine::RecordError(std::string("expected an object, found ") + j.type_name());
            Engine::FromJson(j, record);
            // Local tick values outside the date-time range are no times at all (and would overflow
            // the day and offline arithmetic).
            for (std::int64_t t :
                 {record.mFirstLoginTicks, record.mLastLoginTicks, record.mLastQuitGameTicks})
                if (t < 0 || t > TimeEx::kMaxTicks)
                    throw Engine::RecordError("tick value out of range: " + std::to_string(t));
        } catch (const std::exception& e) {
            readable = false;
            DebugUtils::LogError(
                "TimeManager: the stored clock record cannot be read ({0}); starting a fresh record",
                e.what());
        }
        if (readable) {
            // A quit time earlier than the last login is raised to it, so offline time does not
            // reach back past that login: login 10:00 with quit 09:00 becomes quit 10:00.
            if (record.mLastQuitGameTicks < record.mLastLoginTicks)
                record.mLastQuitGameTicks = record.mLastLoginTicks;
            mTimeLocal = record;
            // Must run before mLastLoginTicks is overwritten below: the check compares the stored
            // login with now, and after the overwrite no new day could be found.
            mTimeLocal->OnInGame(*this, now);
        } else {
            mTimeLocal = TimeLocal::Fresh(now);
        }
    }
    mTimeLocal->mLastLoginTicks = mLoginTicks;
    Save();
    StartRoutine(UpdateBySecond());
}

void TimeManager::Save() {
    if (!mTimeLocal) return;
    Engine::Preferences::SetString(mLocalKeyOfTimeLocal, Engine::ToJson(*mTimeLocal).dump());
}

Engine::Routine TimeManager::UpdateBySecond() {
    std::int64_t previous = 0;
    bool first = true;
    for (;;) {
        // The first round skips the checks: previous is still 0, and measured against it each
        // special hour would look crossed.
        if (!first && mTimeLocal) {
            const std::int64_t d1 = LocalNowTicks();
            if (mTimeLocal->OnUpdate(*this, d1)) DoAcrossDayActions(std::vector<Action>(mAcrossDayActions));
            auto special = mSpecialAcrossDayActions;  // callbacks may register while this runs
            // Any difference of date counts, so a clock set back across the hour calls these
            // actions too, unlike the across-day ones, which need a later day.
            for (const auto& [hour, actions] : special)
                if (!TimeLocal::CheckIsSpSameDay(hour, d1, previous)) DoAcrossDayActions(actions);
            if (mNeedSave) {
                mNeedSave = false;
                Save();
            }
        }
        first = false;
        const std::int64_t now = LocalNowTicks();
        previous = now;
        const std::int64_t secondOfDay = FloorDiv(now, kTicksPerSecond) % SECONDS_IN_ONE_DAY;
        const int hour = static_cast<int>(secondOfDay / 3600);
        const int minute = static_cast<int>(secondOfDay / 60 % 60);
        const int second = static_cast<int>(secondOfDay % 60);
        // Seconds to midnight, from 86400 at 00:00:00 down to 1 at 23:59:59. At 13:20:30 it is
        // 36000 + 2340 - 30 + 60 = 38370.
        mLeftSecondToday = (23 - hour) * 3600 + (59 - minute) * 60 - second + 60;
        DoPerSecondActions(mLeftSecondToday);
        co_await Engine::WaitSeconds(1);
    }
}

// Each action has its own try, so one that throws is logged and the rest still run. An exception
// let out of here would end the loop in UpdateBySecond.
void TimeManager::DoAcrossDayActions(const std::vector<Action>& actions) {
    for (const auto& action : actions) {
        try {
            if (action) action();
        } catch (const std::exception& e) {
            DebugUtils::LogError("TimeManager.DoAcrossDayActions: msg={0} \n stack={1}", e.what(),
                                 Engine::DescribeException(std::current_exception()));
        } catch (...) {
            DebugUtils::LogError("TimeManager.DoAcrossDayActions: msg={0} \n stack={1}", "unknown exception",
                                 "");
        }
    }
}

void TimeManager::DoPerSecondActions(int leftSeconds) {
    auto actions = mPerSecondActions;  // callbacks may register while this runs
    for (const auto& action : actions) {
        try {
            if (action) action(leftSeconds);
        } catch (const std::exception& e) {
            DebugUtils::LogError("TimeManager.DoPerSecondActions: msg={0} \n stack={1}", e.what(),
                                 Engine::DescribeException(std::current_exception()));
        } catch (...) {
            DebugUtils::LogError("TimeManager.DoPerSecondActions: msg={0} \n stack={1}", "unknown exception",
                                 "");
        }
    }
}

void TimeManager::AddAcrossDayAction(const Action& action) {
    if (!action) return;
    if (std::find(mAcrossDayActions.begin(), mAcrossDayActions.end(), action) == mAcrossDayActions.end())
        mAcrossDayActions.push_back(action);
}

void TimeManager::RemoveAcrossDayAction(const Action& action) {
    auto it = std::find(mAcrossDayActions.begin(), mAcrossDayActions.end(), action);
    if (it != mAcrossDayActions.end()) mAcrossDayActions.erase(it);
}

// Unlike the other two lists, this one takes duplicates: an action added twice under one hour runs
// twice, and each removal takes out one entry.
void TimeManager::AddSpAcrossDayAction(int key, const Action& action) {
    if (!action) return;
    mSpecialAcrossDayActions[key].push_back(action);
}

void TimeManager::RemoveSpAcrossDayAction(int key, const Action& action) {
    auto list = mSpecialAcrossDayActions.find(key);
    if (list == mSpecialAcrossDayActions.end()) return;
    auto it = std::find(list->second.begin(), list->second.end(), action);
    if (it != list->second.end()) list->second.erase(it);
}

void TimeManager::AddPerSecondAction(const SecondAction& action) {
    if (!action) return;
    if (std::find(mPerSecondActions.begin(), mPerSecondActions.end(), action) == mPerSecondActions.end())
        mPerSecondActions.push_back(action);
}

void TimeManager::RemovePerSecondAction(const SecondAction& action) {
    auto it = std::find(mPerSecondActions.begin(), mPerSecondActions.end(), action);
    if (it != mPerSecondActions.end()) mPerSecondActions.erase(it);
}

std::int64_t TimeManager::GetOfflineTime() {
    if (!mTimeLocal) return 0;
    return ParseSeconds(LocalNowTicks() - mTimeLocal->mLastQuitGameTicks);
}

std::int64_t TimeManager::GetNowTicks() {
    return LocalNowTicks();
}

std::int64_t TimeManager::ParseSeconds(std::int64_t ticks) {
    return ticks < 0 ? 0 : ticks / kTicksPerSecond;
}

std::int64_t TimeManager::GetTargetUnixTime(std::int64_t utcTicks, double localZoneOffsetSeconds) {
    return TimeEx::TargetUnixTime(utcTicks, localZoneOffsetSeconds);
}

std::int64_t TimeManager::GetTargetUnixTimeLocal(std::int64_t utcTicks) {
    return GetTargetUnixTime(utcTicks, static_cast<double>(localZone));
}

std::int64_t TimeManager::GetUnixTime(double localZoneOffset) {
    return GetTargetUnixTime(UtcNowTicks(), localZoneOffset);
}

std::int64_t TimeManager::GetUnixTimeLocal() {
    return GetUnixTime(static_cast<double>(localZone));
}

std::int64_t TimeManager::GetFirstLoginTimeLocal() {
    if (!mTimeLocal) return 0;
    // The stored tick is local, so the offset is taken off to get UTC and GetTargetUnixTimeLocal
    // adds it back; the result is wall-clock time written as Unix seconds.
    return GetTargetUnixTimeLocal(mTimeLocal->mFirstLoginTicks - localZone * kTicksPerSecond);
}

std::int64_t TimeManager::GetDayValueFromUnixTime(std::int64_t unixTime) {
    return unixTime / SECONDS_IN_ONE_DAY;
}

void TimeManager::SetNowSource(NowSource source) {
    Engine::DeviceClock::SetSource(std::move(source));
}

std::int64_t TimeManager::UtcNowTicks() {
    auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(Now().time_since_epoch()).count();
    return TimeEx::kUnixEpochTicks + FloorDiv(since, 100);
}

std::int64_t TimeManager::LocalNowTicks() {
    auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(Now().time_since_epoch()).count();
    std::int64_t secs = FloorDiv(since, 1000000000);
    // Because secs is floored, the remainder is never negative and subTicks stays between 0 and
    // 9999999, even before 1970.
    std::int64_t subTicks = (since - secs * 1000000000) / 100;
    time_t t = static_cast<time_t>(secs);
    tm local{};
    localtime_r(&t, &local);
    std::int64_t days = DaysFromYearOne(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                        static_cast<unsigned>(local.tm_mday));
    std::int64_t secondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59);
    return days * kTicksPerDay + secondOfDay * kTicksPerSecond + subTicks;
}

void TimeManager::RecordQuit() {
    // Before Init there is no record, and whatever is stored is left as it is.
    if (!mTimeLocal) return;
    mTimeLocal->OnQuitGame(*this);
    Save();
}

void TimeManager::OnQuit() {
    RecordQuit();
}

void TimeManager::OnPause(bool paused) {
    if (paused) RecordQuit();
}
