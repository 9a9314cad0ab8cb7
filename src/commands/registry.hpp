#pragma once
// The command bridge: pages call named commands with a JSON object of arguments and
// get exactly one reply. Each command declares its argument names, its result and
// where it runs; the registry checks the caller, finds the command, decodes the
// arguments (naming the one that fails) and runs the body on the main thread or as
// a task on the worker pool.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "commands/command_error.hpp"
#include "core/app_state.hpp"
#include "revlane/base/decode.hpp"
#include "revlane/base/log.hpp"

namespace revlane {

enum class Runs { Main, Async };

struct CommandCall {
    std::string name;
    Json args = Json::object();
    std::string window;    // label of the calling window
    std::string page_url;  // the calling page; only the application's own pages may call
};

// Receives the reply as compact JSON text, from whichever thread finished the call.
using ReplyFn = std::function<void(bool ok, std::string json)>;

struct CommandContext {
    AppState& state;
    std::string window;
};

// A one-shot reply. A body that takes one must answer through it exactly once; one
// that is dropped unanswered still settles the page's promise, with an error.
class Reply {
public:
    explicit Reply(ReplyFn fn) : m_fn(std::move(fn)) {}
    Reply(Reply&&) noexcept = default;
    Reply& operator=(Reply&&) = delete;
    Reply(const Reply&) = delete;
    ~Reply();

    void ok(const Json& value) { send(true, to_compact(value)); }
    void fail(const CommandError& error) { send(false, to_compact(error.to_reply())); }
    void fail_text(const std::string& text) { send(false, to_compact(Json(text))); }

    template <class T>
    void finish(const expected<T, CommandError>& result) {
        if (!result) return fail(result.error());
        if constexpr (std::is_void_v<T>)
            ok(nullptr);
        else
            ok(Json(*result));
    }

private:
    void send(bool ok, std::string json);
    ReplyFn m_fn;
};

class CommandRegistry {
public:
    // `fn` is either `expected<T, CommandError>(CommandContext&, Args...)`, or
    // `void(CommandContext&, Args..., Reply)` for bodies that answer later without
    // holding a worker thread.
    template <class... Args, class Fn>
    void add(std::string name, Runs runs, std::array<std::string_view, sizeof...(Args)> arg_names, Fn fn);

    // Called on the main thread by the shell for every call from a page.
    void dispatch(AppState& state, CommandCall call, ReplyFn reply) const;
    bool contains(std::string_view name) const { return m_commands.contains(name); }

private:
    using Body = std::function<void(AppState&, CommandCall&, Reply)>;
    std::map<std::string, Body, std::less<>> m_commands;
};

namespace detail {

template <class Fn, class... Args>
void run_body(Fn& fn, CommandContext& context, Reply& reply, Args&&... args) {
    if constexpr (std::is_invocable_v<Fn&, CommandContext&, Args..., Reply>) {
        fn(context, std::forward<Args>(args)..., std::move(reply));
    } else {
        reply.finish(fn(context, std::forward<Args>(args)...));
    }
}

void report_body_exception(const std::string& command, const char* what, Reply& reply);

}  // namespace detail

template <class... Args, class Fn>
void CommandRegistry::add(std::string name, Runs runs, std::array<std::string_view, sizeof...(Args)> arg_names,
                          Fn fn) {
    auto shared_fn = std::make_shared<Fn>(std::move(fn));
    m_commands[name] = [name, runs, arg_names, shared_fn](AppState& state, CommandCall& call, Reply reply) {
        // Decode every argument before anything runs; the first failure names its argument.
        std::tuple<expected<Args, std::string>...> decoded = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return std::tuple<expected<Args, std::string>...>{decode_member<Args>(call.args, arg_names[I])...};
        }(std::index_sequence_for<Args...>{});
        std::string failure;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (void)((std::get<I>(decoded) ? true
                                         : (failure = "invalid args `" + std::string(arg_names[I]) +
                                                      "` for command `" + name + "`: " + std::get<I>(decoded).error(),
                                            false)) &&
                   ...);
        }(std::index_sequence_for<Args...>{});
        if (!failure.empty()) return reply.fail_text(failure);

        auto task = [&state, name, window = call.window, shared_fn,
                     values = std::apply([](auto&... d) { return std::make_tuple(std::move(*d)...); }, decoded),
                     reply = std::make_shared<Reply>(std::move(reply))]() mutable {
            CommandContext context{state, window};
            try {
                std::apply([&](auto&... v) { detail::run_body(*shared_fn, context, *reply, std::move(v)...); },
                           values);
            } catch (const std::exception& e) {
                detail::report_body_exception(name, e.what(), *reply);
            }
        };
        if (runs == Runs::Main)
            task();
        else
            state.runtime().spawn(std::move(task));
    };
}

}  // namespace revlane
