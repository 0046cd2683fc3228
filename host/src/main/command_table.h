#pragma once

#include "main/json_fwd.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::host {

// How an argument must look before a handler may run.
enum class ArgKind {
    String,        // a JSON string
    Bytes,         // a JSON array of integers 0-255
    DialogOptions, // an object with optional string `prompt` and `default_name`
};

struct ArgSpec {
    std::string key;
    ArgKind kind;
    bool required = true;
};

// The named commands the page may call. Arguments are checked against each
// command's specs first, so handlers can read them without re-checking, and a
// bad call never reaches a handler.
class CommandTable {
  public:
    using Reply = std::function<void(CommandOutcome)>;
    using SyncHandler = std::function<CommandOutcome(const Json& args)>;
    using AsyncHandler = std::function<void(const Json& args, Reply reply)>;

    void add_sync(std::string name, std::vector<ArgSpec> args, SyncHandler handler);
    void add_async(std::string name, std::vector<ArgSpec> args, AsyncHandler handler);

    // Runs the command and calls `reply` exactly once: at once for sync
    // commands and for rejected calls, later for async ones.
    void dispatch(std::string_view name, const Json& args, const Reply& reply) const;

    bool contains(std::string_view name) const;
    std::vector<std::string> names() const;

    // The rejection text for a call whose arguments do not fit, or nullopt.
    static std::optional<std::string> check_args(std::string_view command, const std::vector<ArgSpec>& specs,
                                                 const Json& args);

  private:
    struct Command {
        std::vector<ArgSpec> args;
        SyncHandler sync;
        AsyncHandler async;
    };
    void add(std::string name, Command command);

    std::map<std::string, Command, std::less<>> commands_;
};

} // namespace qel::host
