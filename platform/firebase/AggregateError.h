#pragma once
// The failure of a task: one or more inner errors. Flatten lifts the inner errors of nested
// AggregateErrors into one list, in order. A plain value; any thread.
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace Firebase {

class AggregateError : public std::runtime_error {
  public:
    explicit AggregateError(std::vector<std::exception_ptr> inner = {})
        : std::runtime_error(Describe(inner)), inner_(std::move(inner)) {}

    // A copy, so that `for (auto& e : task.Exception().Flatten().InnerExceptions())` is safe.
    std::vector<std::exception_ptr> InnerExceptions() const { return inner_; }

    AggregateError Flatten() const {
        std::vector<std::exception_ptr> flat;
        Collect(inner_, flat);
        return AggregateError(std::move(flat));
    }

  private:
    static void Collect(const std::vector<std::exception_ptr>& from, std::vector<std::exception_ptr>& to) {
        for (auto& e : from) {
            try {
                if (e) std::rethrow_exception(e);
            } catch (const AggregateError& nested) {
                Collect(nested.InnerExceptions(), to);
                continue;
            } catch (...) {
            }
            if (e) to.push_back(e);
        }
    }
    static std::string Describe(const std::vector<std::exception_ptr>& inner) {
        std::string text = "One or more errors occurred.";
        for (auto& e : inner) {
            try {
                if (e) std::rethrow_exception(e);
            } catch (const std::exception& x) {
                text += std::string(" (") + x.what() + ")";
            } catch (...) {
                text += " (unknown error)";
            }
        }
        return text;
    }

    std::vector<std::exception_ptr> inner_;
};

}  // namespace Firebase
