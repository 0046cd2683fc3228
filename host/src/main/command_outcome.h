#pragma once

#include "main/json_fwd.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace qel::host {

// What a host command answers: a JSON value, or a single error string that
// the page receives as the promise's rejection.
class CommandOutcome {
  public:
    static CommandOutcome success(Json value = nullptr) { return CommandOutcome(true, std::move(value), {}); }
    static CommandOutcome failure(std::string error) {
        return CommandOutcome(false, nullptr, std::move(error));
    }

    bool ok() const { return ok_; }
    const Json& value() const { return value_; }
    const std::string& error() const { return error_; }

  private:
    CommandOutcome(bool ok, Json value, std::string error)
        : ok_(ok), value_(std::move(value)), error_(std::move(error)) {}

    bool ok_;
    Json value_;
    std::string error_;
};

} // namespace qel::host
