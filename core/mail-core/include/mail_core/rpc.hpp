// The engine's call surface: one method name and a JSON value of named
// arguments in, one JSON answer or one CoreError out. The web view's `mail`
// command, the notification actions and mailctl all come through `rpc_call`.
// Calls are independent and may run concurrently on any thread; each takes
// the engine's locks only inside its operation.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "mail_base/runtime.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

struct Engine;

using RpcResult = std::expected<nlohmann::json, mail_records::CoreError>;

// The method names in table order (the shell's allow-list is the same).
std::span<const std::string_view> method_names();

// Exact, case-sensitive whole-name match against the table.
bool is_method(std::string_view method);

// Whether the method waits on the service, files or timers (it then belongs on
// the pool's blocking lane); the others run to completion at once.
bool method_awaits(std::string_view method);

// Times the call, dispatches it and logs "call", "call refused" or "call failed".
[[nodiscard]] RpcResult rpc_call(Engine& engine, std::string_view method, nlohmann::json args);

using RpcTextResult = std::expected<std::string, mail_records::CoreError>;

// `rpc_call` with the answer as the compact JSON text the page receives
// (invalid UTF-8 replaced): byte for byte the dump of rpc_call's answer. The
// list's answer, asked on every folder click, is written as text straight
// from its rows instead of through a JSON object.
[[nodiscard]] RpcTextResult rpc_call_text(Engine& engine, std::string_view method, nlohmann::json args);

// `rpc_call` on the pool lane the method belongs to; `done` runs on that
// worker. Answers false (and does not call `done`) when the pool is shut down.
bool rpc_call_async(Engine& engine, mail_base::WorkerPool& pool, std::string method, nlohmann::json args,
                    std::move_only_function<void(RpcResult)> done);

}  // namespace mail_core
