/*
 * Keeps a map of named commands, each with argument specs and either a sync or an async handler,
 * and runs calls against it. dispatch looks the name up, checks the arguments with check_args,
 * then hands the handler an object of arguments. Every rejection is sent as a failed
 * CommandOutcome through the same reply callback a handler would use. Registering a name twice
 * ends the process.
 */
#include "main/command_table.h"

#include "main/command_outcome.h"

#include <cstdio>
#include <cstdlib>

namespace qel::host {

namespace {

std::string rejection(std::string_view command, std::string_view key, std::string_view problem) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(problem);
}

// An empty array passes. Non-integers such as 1.5 fail the integer test, and every other item must
// lie in 0-255.
bool is_byte_array(const Json& value) {
    if (!value.is_array())
        return false;
    for (const Json& item : value) {
        if (!item.is_number_integer())
            return false;
        std::int64_t byte = item.get<std::int64_t>();
        // Positive integers parsed by nlohmann are stored unsigned, so they are compared as
        // uint64, because reading a value above INT64_MAX as int64 would wrap it negative. For
        // example, 256 is unsigned and fails the first branch, while -1 is signed and fails byte <
        // 0.
        if (item.is_number_unsigned() ? item.get<std::uint64_t>() > 255 : (byte < 0 || byte > 255))
            return false;
    }
    return true;
}

std::optional<std::string> check_dialog_options(std::string_view command, const std::string& key,
                                                const Json& value) {
    if (!value.is_object())
        return rejection(command, key, "expected an object");
    // Absent or null fields are accepted and other keys are ignored. prompt is checked before
    // default_name, so only the first bad field is reported, under its dotted key such as
    // options.prompt.
    for (const char* field : {"prompt", "default_name"}) {
        auto it = value.find(field);
        if (it != value.end() && !it->is_null() && !it->is_string())
            return rejection(command, key + "." + field, "expected a string");
    }
    return std::nullopt;
}

} // namespace

void CommandTable::add(std::string name, Command command) {
    if (commands_.contains(name)) {
        // Two handlers for one name is a programming error, not a runtime condition.
        std::fprintf(stderr, "QEL Dozaze: command %s registered twice\n", name.c_str());
        std::abort();
    }
    commands_.emplace(std::move(name), std::move(command));
}

void CommandTable::add_sync(std::string name, std::vector<ArgSpec> args, SyncHandler handler) {
    add(std::move(name), Command{std::move(args), std::move(handler), nullptr});
}

void CommandTable::add_async(std::string name, std::vector<ArgSpec> args, AsyncHandler handler) {
    add(std::move(name), Command{std::move(args), nullptr, std::move(handler)});
}

std::optional<std::string> CommandTable::check_args(std::string_view command,
                                                    const std::vector<ArgSpec>& specs, const Json& args) {
    // Null args count as an empty object, so a call without arguments succeeds only if no spec is
    // required.
    if (!args.is_null() && !args.is_object())
        return "invalid args for command `" + std::string(command) + "`: expected an object of arguments";
    // Specs are checked in order and the first failure is returned; keys that have no spec are
    // never looked at.
    for (const ArgSpec& arg : specs) {
        const Json* value = nullptr;
        if (args.is_object()) {
            auto it = args.find(arg.key);
            // A null value is treated as absent, so a required key set to null is reported as a
            // missing required key.
            if (it != args.end() && !it->is_null())
                value = &*it;
        }
        if (!value) {
            if (arg.required)
                return rejection(command, arg.key, "missing required key");
            continue;
        }
        switch (arg.kind) {
        case ArgKind::String:
            if (!value->is_string())
                return rejection(command, arg.key, "expected a string");
            break;
        case ArgKind::Bytes:
            if (!is_byte_array(*value))
                return rejection(command, arg.key, "expected an array of byte values 0-255");
            break;
        case ArgKind::DialogOptions:
            if (auto problem = check_dialog_options(command, arg.key, *value))
                return problem;
            break;
        }
    }
    return std::nullopt;
}

void CommandTable::dispatch(std::string_view name, const Json& args, const Reply& reply) const {
    auto it = commands_.find(name);
    if (it == commands_.end()) {
        reply(CommandOutcome::failure("unknown command `" + std::string(name) + "`"));
        return;
    }
    const Command& command = it->second;
    if (auto problem = check_args(name, command.args, args)) {
        reply(CommandOutcome::failure(*problem));
        return;
    }
    // Static so the reference stays valid after this call returns; handlers therefore always
    // receive an object, never null.
    static const Json kNoArgs = Json::object();
    const Json& checked = args.is_null() ? kNoArgs : args;
    if (command.sync) {
        reply(command.sync(checked));
    } else {
        // The reply is passed on by copy, and the handler alone decides when to call it; dispatch
        // does not check that it is called exactly once.
        command.async(checked, reply);
    }
}

bool CommandTable::contains(std::string_view name) const {
    return commands_.find(name) != commands_.end();
}

// Names come out in sorted order, because the map is ordered by std::less.
std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    out.reserve(commands_.size());
    for (const auto& [name, command] : commands_)
        out.push_back(name);
    return out;
}

} // namespace qel::host
