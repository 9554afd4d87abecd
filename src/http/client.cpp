/*
 * Performs a GET on the calling thread by running a private GLib main context until the request is
 * over. `get` loops over redirects, and `get_once` makes one Transfer per URL, whose callbacks
 * chain from connecting to writing to repeated reads and feed a ResponseReader that calls the
 * caller's handlers. These callbacks run inside the context's iterations on that same thread, so
 * the Transfer needs no lock; `wake` only writes to an eventfd. The Transfer lives on the stack of
 * `get_once`, which therefore waits until no asynchronous call is pending before it returns.
 */
#include "http/client.hpp"

#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace vantiro::http {

namespace {

constexpr int kDefaultWaitMs = 60'000;  // `wake()` and transfer progress end the wait sooner

struct Target {
  bool tls = false;
  int default_port = 80;
  std::string host;     // for the Host field
  std::string request;  // "GET <path> HTTP/1.1"
};

// A plain http(s) URL with a host: no blanks or control bytes anywhere (they could end the
// request line), nothing but ASCII.
std::optional<Target> parse_target(const std::string& url, std::string& error) {
  // Set up front so that each early return carries it; only a fully parsed URL clears it.
  error = "the URL is not a valid http(s) URL";
  for (unsigned char c : url)
    if (c <= 0x20 || c >= 0x7F) return std::nullopt;
  // G_URI_FLAGS_ENCODED keeps percent escapes in the path and query as written. Decoding "%20"
  // would put a blank into the request line after the check above had passed.
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  Target target;
  const std::string scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool ok = (scheme == "http" || scheme == "https") && host && *host;
  if (ok) {
    target.tls = scheme == "https";
    target.default_port = target.tls ? 443 : 80;
    const std::string name = host;
    target.host = name.find(':') != std::string::npos ? "[" + name + "]" : name;
    const int port = g_uri_get_port(uri);
    if (port > 0 && port != target.default_port) target.host += ":" + std::to_string(port);
    std::string path = g_uri_get_path(uri);
    if (path.empty()) path = "/";
    if (const char* query = g_uri_get_query(uri)) path.append("?").append(query);
    target.request = "GET " + path + " HTTP/1.1";
  }
  g_uri_unref(uri);
  if (!ok) return std::nullopt;
  error.clear();
  return target;
}

// Other 3xx codes, such as 304, count as final responses and reach the handlers.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request on one connection, driven by the callbacks of GIO's asynchronous calls on the
// client's own context.
struct Transfer {
  using Kind = Client::Outcome::Kind;

  explicit Transfer(ResponseReader::Handlers handlers) : reader(std::move(handlers)) {}
  ~Transfer() {
    if (connection) {
      // Closing the socket itself ends the connection at once, TLS or not.
      g_socket_close(g_socket_connection_get_socket(connection), nullptr);
      g_object_unref(connection);
    }
    if (socket_client) g_object_unref(socket_client);
    g_object_unref(cancellable);
  }

  // The first result wins: later calls change nothing, so a timeout or a stop is not overwritten
  // by the cancellation error that follows from it.
  void finish(Kind kind, std::string error = {}) {
    if (over) return;
    over = true;
    outcome = {kind, std::move(error)};
    g_cancellable_cancel(cancellable);  // a call still running ends, unread
  }

  // Takes ownership of `error` and frees it, after finish has copied the message. Null is accepted
  // and gives a general text.
  void fail_with(GError* error) {
    finish(Kind::Failed, error ? error->message : "the transfer failed");
    g_clear_error(&error);
  }

  void progressed(ResponseReader::Progress p) {
    using P = ResponseReader::Progress;
    switch (p) {
      case P::More: return read_next();
      case P::Done: return finish(Kind::Ended);
      case P::Stopped: return finish(Kind::Stopped);
      case P::Failed: return finish(Kind::Failed, reader.error());
    }
  }

  // One read runs at a time, since they share the one buffer. GIO keeps pointers to the buffer and
  // to this object until on_read has run, which is what `pending` accounts for.
  void read_next() {
    ++pending;
    g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)), buffer.data(), buffer.size(),
                              G_PRIORITY_DEFAULT, cancellable, &Transfer::on_read, this);
  }

  static void on_connected(GObject* source, GAsyncResult* result, gpointer self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    --self->pending;
    GError* error = nullptr;
    GSocketConnection* connection = g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(source), result, &error);
    // When the transfer is already over, the error is just the echo of the cancellation and is
    // dropped.
    if (!connection) return self->over ? g_clear_error(&error) : self->fail_with(error);
    // Stored before `over` is checked, so that the destructor closes a connection that was made
    // just as the transfer ended.
    self->connection = connection;
    if (self->over) return;
    // From here on the socket's timeout is the stall limit instead of the connect limit; zero
    // switches it off.
    g_socket_set_timeout(g_socket_connection_get_socket(connection), guint(self->stall_seconds));
    ++self->pending;
    g_output_stream_write_all_async(g_io_stream_get_output_stream(G_IO_STREAM(connection)), self->request.data(),
                                    self->request.size(), G_PRIORITY_DEFAULT, self->cancellable,
                                    &Transfer::on_written, self);
  }

  static void on_written(GObject* source, GAsyncResult* result, gpointer self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    --self->pending;
    GError* error = nullptr;
    const bool sent = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
    if (self->over) return g_clear_error(&error);
    if (!sent) return self->fail_with(error);
    self->read_next();
  }

  // Zero bytes mean that the peer closed the connection, and only the reader can tell whether the
  // response was complete by then. The body handler sees views into `buffer`, which the next read
  // overwrites, so it must copy what it wants to keep.
  static void on_read(GObject* source, GAsyncResult* result, gpointer self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    --self->pending;
    GError* error = nullptr;
    const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (self->over) return g_clear_error(&error);
    if (n < 0) return self->fail_with(error);
    self->progressed(n == 0 ? self->reader.end()
                            : self->reader.feed(std::string_view(self->buffer.data(), size_t(n))));
  }

  ResponseReader reader;
  GCancellable* cancellable = g_cancellable_new();
  GSocketClient* socket_client = nullptr;
  GSocketConnection* connection = nullptr;
  std::string request;
  int stall_seconds = 0;
  int pending = 0;  // asynchronous calls whose callback has not run
  bool over = false;
  Client::Outcome outcome;
  std::array<char, 16 * 1024> buffer{};
};

// Reading resets the eventfd's counter. Otherwise it would stay readable and each following wait
// would end at once. Several wakes before this read count as one.
gboolean drain_wake(gint fd, GIOCondition, gpointer) {
  uint64_t count = 0;
  (void)!::read(fd, &count, sizeof count);
  return G_SOURCE_CONTINUE;
}

}  // namespace

Client::Client() : context_(g_main_context_new()), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Client::~Client() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
  g_main_context_unref(context_);
}

void Client::wake() {
  const uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
}

Client::Outcome Client::get(const std::string& url, const RequestHeaders& headers, const Handlers& handlers,
                            const Limits& limits) {
  if (headers.error()) return {Outcome::Kind::Failed, *headers.error()};
  if (wake_fd_ < 0) return {Outcome::Kind::Failed, "could not start an HTTP request"};
  // A fixed point in time, shared by all redirects: with a total of 30 seconds, two hops of 10
  // seconds leave 10 for the third.
  const int64_t deadline_us =
      limits.total_seconds > 0 ? g_get_monotonic_time() + int64_t(limits.total_seconds) * G_USEC_PER_SEC : 0;

  // GIO delivers an asynchronous call's callback to the context that was the thread's default when
  // the call started. Without this push the callbacks would not run in the iterations of get_once.
  g_main_context_push_thread_default(context_);
  uint64_t stale = 0;
  (void)!::read(wake_fd_, &stale, sizeof stale);  // a wake from before this request
  GSource* wake_source = g_unix_fd_source_new(wake_fd_, G_IO_IN);
  g_source_set_callback(wake_source, G_SOURCE_FUNC(drain_wake), nullptr, nullptr);
  g_source_attach(wake_source, context_);

  std::string current = url;
  Outcome outcome;
  // With two redirects allowed, get_once runs with 2, 1 and 0 left. The last run gets a null
  // pointer, so a third redirect is passed to the handlers as the final response.
  for (int redirects_left = limits.redirects;; --redirects_left) {
    std::string redirect;
    outcome = get_once(current, headers, handlers, limits, deadline_us, redirects_left > 0 ? &redirect : nullptr);
    if (redirect.empty()) break;
    current = std::move(redirect);
  }

  g_source_destroy(wake_source);
  g_source_unref(wake_source);
  g_main_context_pop_thread_default(context_);
  return outcome;
}

Client::Outcome Client::get_once(const std::string& url, const RequestHeaders& headers, const Handlers& handlers,
                                 const Limits& limits, int64_t deadline_us, std::string* redirect) {
  std::string error;
  const std::optional<Target> target = parse_target(url, error);
  if (!target) return {Outcome::Kind::Failed, error};

  // A redirect while some are left is followed and not shown to the handlers.
  ResponseReader::Handlers reader_handlers{
      [&](const ResponseHead& head) {
        if (redirect && is_redirect(head.status) && !head.location.empty()) {
          GError* resolve_error = nullptr;
          char* next = g_uri_resolve_relative(url.c_str(), head.location.c_str(), G_URI_FLAGS_ENCODED, &resolve_error);
          g_clear_error(&resolve_error);
          if (next) {
            *redirect = next;
            g_free(next);
            return Step::Stop;
          }
        }
        return handlers.head ? handlers.head(head) : Step::Continue;
      },
      handlers.body};
  Transfer transfer(std::move(reader_handlers));
  transfer.stall_seconds = limits.stall_seconds;
  transfer.request = target->request + "\r\nHost: " + target->host + "\r\n";
  for (const auto& line : headers.lines()) transfer.request.append(line).append("\r\n");
  transfer.request += "\r\n";

  transfer.socket_client = g_socket_client_new();
  g_socket_client_set_tls(transfer.socket_client, target->tls);
  g_socket_client_set_timeout(transfer.socket_client, guint(std::max(limits.connect_seconds, 0)));
  ++transfer.pending;
  g_socket_client_connect_to_uri_async(transfer.socket_client, url.c_str(), guint16(target->default_port),
                                       transfer.cancellable, &Transfer::on_connected, &transfer);

  while (!transfer.over) {
    int wait_ms = kDefaultWaitMs;
    if (deadline_us > 0) {
      const int64_t left_us = deadline_us - g_get_monotonic_time();
      if (left_us <= 0) {
        transfer.finish(Outcome::Kind::Failed, "the request timed out");
        break;
      }
      // Rounds up to whole milliseconds: 400 microseconds left give 1 ms. Rounding down would give
      // 0 and make the loop spin until the deadline.
      wait_ms = int(std::min<int64_t>(wait_ms, (left_us + 999) / 1000));
    }
    // Runs before each wait, the first included, so a handler can stop the request before the
    // connection is made.
    if (handlers.idle && handlers.idle(wait_ms) == Step::Stop) {
      transfer.finish(Outcome::Kind::Stopped);
      break;
    }
    // The timer's callback does nothing; its source is there to end the blocking iteration after
    // wait_ms. It is removed each round, as progress or a wake may have ended the wait first.
    GSource* timer = g_timeout_source_new(guint(std::max(wait_ms, 0)));
    g_source_set_callback(timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(timer, context_);
    g_main_context_iteration(context_, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
  }
  // Cancelled calls still answer: their callbacks run before the transfer goes away.
  while (transfer.pending > 0) g_main_context_iteration(context_, TRUE);
  // Only a transfer stopped at the redirect's head may hand back a next URL; with any other
  // outcome `get` must see an empty string and end its loop.
  if (redirect && transfer.outcome.kind != Outcome::Kind::Stopped) redirect->clear();
  return transfer.outcome;
}

// Before the TLS library's own clean-up at exit (registered after it, so run before it).
void add_exit_hook(void (*at_exit)()) { std::atexit(at_exit); }

}  // namespace vantiro::http
