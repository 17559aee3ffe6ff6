#pragma once
// A named condition of a state-machine edge. Conditions are equal when their names are equal
// (ordinal, case-sensitive); the objects themselves carry no identity. Immutable after construction,
// so any thread may read one; the machines that use them run on the main thread.
#include <memory>
#include <string>

class FSMTransitionCondition {
  public:
    explicit FSMTransitionCondition(std::string name) : mName(std::move(name)) {}
    virtual ~FSMTransitionCondition() = default;

    const std::string& GetName() const { return mName; }

    // The condition of edges added without one: "default_MFinishedTransitionCondition".
    static const std::shared_ptr<FSMTransitionCondition>& MDefaultTransitionCondition();

  private:
    std::string mName;
};
