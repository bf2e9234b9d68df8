/*
 * Keeps short texts in the desktop keyring through libsecret and makes its asynchronous calls look
 * blocking. Reading and storing each build a Call, which starts the request, waits for its result
 * on a main context of its own and cancels it at the time limit; the matching finish function then
 * yields the value or an error. The database key is built on these two: it is read first, and
 * created only when the read succeeds and finds no entry.
 */
#include "credential_store.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <memory>

#include "mail_base/encoding.hpp"

namespace shell {
namespace {

const SecretSchema* schema() {
  // With SECRET_SCHEMA_NONE the schema name is part of the match, as the attributes are, so
  // changing the name or an attribute key here would make existing entries look missing.
  static const SecretSchema kSchema = {
      "com.ornevo.mail.Credential",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &kSchema;
}

// One asynchronous libsecret call driven on a private main context, ended by
// the limit through a cancellable.
struct Call {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  GCancellable* cancel = g_cancellable_new();
  // Stays null until done() runs; run() uses that as its sign to keep waiting.
  GAsyncResult* result = nullptr;
  bool timed_out = false;

  ~Call() {
    if (result) g_object_unref(result);
    g_object_unref(cancel);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  static void done(GObject*, GAsyncResult* res, gpointer self) {
    auto* call = static_cast<Call*>(self);
    // GIO lends the result only for the length of the callback, so a reference is taken here for
    // the finish call that follows run(); the destructor drops it.
    call->result = G_ASYNC_RESULT(g_object_ref(res));
    g_main_loop_quit(call->loop);
  }

  template <typename Start>
  void run(std::chrono::milliseconds limit, Start start) {
    // Must come before start: an asynchronous GIO call reports to the context that is
    // thread-default when it begins, and only this one is iterated below.
    g_main_context_push_thread_default(context);
    start(this);
    GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
    g_source_set_callback(
        timer,
        [](gpointer self) -> gboolean {
          auto* call = static_cast<Call*>(self);
          call->timed_out = true;
          // Cancelling does not end the wait by itself. The pending call completes with a
          // cancelled error, done() stores that result, and only then does the loop in run() stop.
          g_cancellable_cancel(call->cancel);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(timer, context);
    while (result == nullptr) g_main_context_iteration(context, TRUE);
    // When the answer beats the limit the timer is still attached and points at this object, so it
    // is removed here; after a timeout this has no further effect.
    g_source_destroy(timer);
    g_source_unref(timer);
    g_main_context_pop_thread_default(context);
  }
};

// Takes ownership of the error and frees it. A timeout comes first, since the error itself would
// speak only of a cancelled operation.
std::string take_error(GError* error, bool timed_out) {
  std::string text = timed_out ? "the credential store did not answer in time"
                               : (error && error->message ? error->message : "unknown error");
  if (error) g_error_free(error);
  return text;
}

}  // namespace

std::expected<std::optional<std::string>, StoreError> read_credential(std::string_view service,
                                                                      std::string_view user,
                                                                      std::chrono::milliseconds limit) {
  std::string s(service), u(user);
  Call call;
  call.run(limit, [&](Call* c) {
    secret_password_lookup(schema(), c->cancel, &Call::done, c, "service", s.c_str(), "user", u.c_str(),
                           nullptr);
  });
  GError* error = nullptr;
  gchar* value = secret_password_lookup_finish(call.result, &error);
  if (error) return std::unexpected(take_error(error, call.timed_out));
  // Null without an error means there is no such entry, which ensure_database_key must be able to
  // tell from a failed read.
  if (value == nullptr) return std::optional<std::string>{};
  std::string text(value);
  secret_password_free(value);
  return std::optional<std::string>(std::move(text));
}

std::expected<void, StoreError> store_credential(std::string_view service, std::string_view user,
                                                 std::string_view value, std::chrono::milliseconds limit) {
  std::string s(service), u(user), v(value), label = "Ornevo Mail: " + u;
  Call call;
  call.run(limit, [&](Call* c) {
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(), c->cancel,
                          &Call::done, c, "service", s.c_str(), "user", u.c_str(), nullptr);
  });
  // Wiped only after run() returns, because the request was given a pointer into this copy; the
  // caller's own value is untouched.
  OPENSSL_cleanse(v.data(), v.size());
  GError* error = nullptr;
  gboolean ok = secret_password_store_finish(call.result, &error);
  if (!ok || error) return std::unexpected(take_error(error, call.timed_out));
  return {};
}

std::expected<std::string, std::string> ensure_database_key(std::string_view service) {
  constexpr std::string_view kUser = "database-key";
  auto fail = [](const StoreError& e) {
    return std::unexpected("The OS secure store could not be used: " + e);
  };

  auto stored = read_credential(service, kUser);
  if (!stored) return fail(stored.error());
  if (*stored) {
    if ((*stored)->size() == 64) return std::move(**stored);
    // Writing a new key over an unreadable one would make every stored mail
    // unreadable for good; only a missing entry gets a new key.
    OPENSSL_cleanse((*stored)->data(), (*stored)->size());
    return fail(fmt::format("the stored database key has {} characters instead of 64", (*stored)->size()));
  }

  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return fail("no random source");
  std::string key = mail_base::encoding::hex_encode(bytes.data(), bytes.size());
  OPENSSL_cleanse(bytes.data(), bytes.size());
  // The key is handed out only once it is stored; otherwise data could be written under a key that
  // the next start cannot find.
  if (auto saved = store_credential(service, kUser, key); !saved) return fail(saved.error());
  return key;
}

}  // namespace shell
