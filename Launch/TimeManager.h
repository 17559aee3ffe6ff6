#pragma once
// The game clock: a component singleton that keeps the persisted login record (TimeLocal, in the
// preferences store under "mLocalKeyOfTimeLocal==="), runs a once-per-second routine that detects
// the change of local day (with the day number's +1 rule: the day changes at 23:59:59), calls the
// across-day, special-hour and per-second actions, and answers time questions. Times are 100 ns
// ticks from 0001-01-01; local ticks are the device's wall clock, UTC ticks are local ticks minus
// the local zone's standard offset (no daylight saving) unless read from the UTC clock.
// The device clock is a seam (SetNowSource) and the zone is the process's (TZ), captured when the
// component is constructed. The record is saved at start-up, after a step that changed it, and at
// every quit or pause. The component owns its record and action lists. Main thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Launch/TimeEx.h"
#include "libbase/MonoSingleton.h"
#include "platform/engine/Delegate.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Record.h"
#include "platform/engine/Routine.h"

class TimeManager : public Qor::Utils::MonoSingleton<TimeManager> {
  public:
    using Action = Engine::Delegate<void()>;
    using SecondAction = Engine::Delegate<void(int)>;

    // The persisted login record; stored as compact JSON in this member order.
    class TimeLocal {
      public:
        std::int64_t mFirstLoginTicks = 0;
        std::int64_t mLastLoginTicks = 0;
        std::int64_t mLastQuitGameTicks = 0;
        std::int32_t mTotalDaysOfLogin = 1;
        std::int32_t mTotalDaysOfRegistration = 1;
        std::int64_t mLastLoginTicksUTC = 0;
        std::int64_t mTotalDaysOfLoginUTC = 1;
        std::int64_t mTotalDaysOfRegistrationUTC = 1;

        // A first launch at local time now.
        static TimeLocal Fresh(std::int64_t now);
        // The day check; sets the clock's mIsNewDay and mNeedSave. True on a new local day.
        bool OnInGame(TimeManager& clock, std::int64_t now);
        // The day check during the run; on a new day also moves the login and quit times to now.
        bool OnUpdate(TimeManager& clock, std::int64_t now);
        // Records a quit (or pause) now.
        void OnQuitGame(TimeManager& clock);
        // Same calendar date of two local tick values.
        static bool IsSameDay(std::int64_t d1, std::int64_t d2);
        // Same calendar date of d1 - hour hours and d2 - hour hours.
        static bool CheckIsSpSameDay(int hour, std::int64_t d1, std::int64_t d2);

        QOR_FIELDS(TimeLocal, mFirstLoginTicks, mLastLoginTicks, mLastQuitGameTicks, mTotalDaysOfLogin,
                   mTotalDaysOfRegistration, mLastLoginTicksUTC, mTotalDaysOfLoginUTC,
                   mTotalDaysOfRegistrationUTC)
    };

    static constexpr int SECONDS_IN_ONE_DAY = 86400;
    static constexpr std::int64_t kTicksPerSecond = TimeEx::kTicksPerSecond;
    static constexpr std::int64_t kTicksPerDay = kTicksPerSecond * SECONDS_IN_ONE_DAY;
    const std::string mLocalKeyOfTimeLocal = "mLocalKeyOfTimeLocal===";

    bool mIsNewDay = false;
    bool mNeedSave = false;
    std::int32_t mLeftSecondToday = 0;

    TimeManager();

    // Starts the clock: loads or creates the record, saves it and starts the per-second routine.
    // The launch sequence calls it once. (The singleton's creation hook reaches this override too;
    // that call is ignored, so the clock starts only when its owner says so.)
    void Init() override;

    // The record, or null before Init.
    TimeLocal* UserTimeLocal() { return mTimeLocal ? &*mTimeLocal : nullptr; }
    void Save();

    void AddAcrossDayAction(const Action& action);
    void RemoveAcrossDayAction(const Action& action);
    void AddSpAcrossDayAction(int key, const Action& action);
    void RemoveSpAcrossDayAction(int key, const Action& action);
    void AddPerSecondAction(const SecondAction& action);
    void RemovePerSecondAction(const SecondAction& action);

    // Whole seconds since the last quit (0 when the clock is earlier, or before Init).
    std::int64_t GetOfflineTime();
    std::int64_t GetNowTicks();
    static std::int64_t ParseSeconds(std::int64_t ticks);
    static std::int64_t GetTargetUnixTime(std::int64_t utcTicks, double localZoneOffsetSeconds);
    std::int64_t GetTargetUnixTimeLocal(std::int64_t utcTicks);
    std::int64_t GetTimeZoneOffsetSeconds() const { return localZone; }
    std::int64_t GetUnixTime(double localZoneOffset);
    std::int64_t GetUnixTimeLocal();
    std::int64_t GetFirstLoginTimeLocal();
    static std::int64_t GetDayValueFromUnixTime(std::int64_t unixTime);

    // The device clock seam (Engine::DeviceClock, shared with the commerce simulator): the source
    // of "now" (UTC); empty restores the system clock.
    using NowSource = Engine::DeviceClock::Source;
    static void SetNowSource(NowSource source);
    // The device's wall clock in local ticks (with daylight saving, as the device shows it).
    static std::int64_t LocalNowTicks();
    // The UTC clock in ticks.
    static std::int64_t UtcNowTicks();

    void OnQuit() override;
    void OnPause(bool paused) override;

  protected:
    void OnCreate() override;

  private:
    Engine::Routine UpdateBySecond();
    void DoAcrossDayActions(const std::vector<Action>& actions);
    void DoPerSecondActions(int leftSeconds);
    void RecordQuit();

    std::optional<TimeLocal> mTimeLocal;
    std::int64_t mLoginTicks = 0;
    std::int64_t localZone = 0;  // the local zone's standard offset in seconds
    std::vector<Action> mAcrossDayActions;
    std::vector<SecondAction> mPerSecondActions;
    std::map<int, std::vector<Action>> mSpecialAcrossDayActions;
    bool creating_ = false;
};

QOR_CLASS_NAME(TimeManager, "TimeManager", "TimeManager")
