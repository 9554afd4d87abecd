/*
 * Runs one GET at a time on the calling thread through libcurl's multi interface, so that the wait
 * for data can be interrupted. get loops over performing the transfer, collecting its result,
 * asking the idle handler and polling; libcurl calls on_header and on_body from inside that loop,
 * and they pass the head and the chunks to the caller's handlers. Other threads may only call
 * wake, which shares in_transfer_ with get under wake_mutex_.
 */
#include "lib/sse/stream_client.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vantiro::http {

void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void add_curl_exit_hook(void (*at_exit)()) {
  // Exit handlers run in reverse order of registration, so initialising first makes at_exit run
  // before any handler registered during that initialisation.
  ensure_curl_initialised();
  std::atexit(at_exit);
}

StreamClient::StreamClient() {
  ensure_curl_initialised();
  easy_ = curl_easy_init();
  multi_ = curl_multi_init();
}

StreamClient::~StreamClient() {
  if (easy_) curl_easy_cleanup(easy_);
  if (multi_) curl_multi_cleanup(multi_);
}

void StreamClient::wake() {
  std::lock_guard lock(wake_mutex_);
  // libcurl remembers a wake-up that arrives between polls and ends the next poll at once, so none
  // is lost between the idle handler and the wait. Outside a transfer the call does nothing;
  // callers therefore set the state that idle reads before they wake.
  if (in_transfer_) curl_multi_wakeup(multi_);
}

size_t StreamClient::on_header(char* data, size_t size, size_t count, void* self_ptr) {
  auto* self = static_cast<StreamClient*>(self_ptr);
  const size_t length = size * count;
  const std::string_view line(data, length);
  // Header lines come one by one, and the blank line marks the end of a head, when the status code
  // is known.
  if (line != "\r\n" && line != "\n") return length;
  long code = 0;
  curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &code);
  if (code >= 100 && code < 200) return length;  // an interim head; the real one follows
  if (self->handlers_->head(code) == Step::Stop) {
    self->stopped_ = true;
    // Any count other than the given length makes libcurl abort with a write error; stopped_ lets
    // get report that as Stopped rather than Failed.
    return 0;
  }
  return length;
}

size_t StreamClient::on_body(char* data, size_t size, size_t count, void* self_ptr) {
  auto* self = static_cast<StreamClient*>(self_ptr);
  const size_t length = size * count;
  if (self->handlers_->body(std::string_view(data, length)) == Step::Stop) {
    self->stopped_ = true;
    return 0;
  }
  return length;
}

StreamClient::Outcome StreamClient::get(const std::string& url, const RequestHeaders& headers,
                                        const Handlers& handlers) {
  using Kind = Outcome::Kind;
  if (headers.error()) return {Kind::Failed, *headers.error()};
  // c_str() would silently cut the URL at the NUL and request a different one.
  if (url.find('\0') != std::string::npos) return {Kind::Failed, curl_easy_strerror(CURLE_URL_MALFORMAT)};
  if (!easy_ || !multi_) return {Kind::Failed, curl_easy_strerror(CURLE_FAILED_INIT)};

  curl_slist* header_list = nullptr;
  for (const auto& line : headers.lines()) header_list = curl_slist_append(header_list, line.c_str());

  // Clears the options of the previous request but keeps live connections and the DNS cache.
  curl_easy_reset(easy_);
  // libcurl may leave the buffer untouched on an error, and an old message must not be reported
  // for this transfer.
  error_text_[0] = '\0';
  handlers_ = &handlers;
  stopped_ = false;
  curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_text_);
  // No time-out: libcurl's default connect limit is replaced by one nobody reaches.
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX));
  // Otherwise a proxy's reply to CONNECT would reach on_header and pass for the real response
  // head.
  curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &StreamClient::on_header);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &StreamClient::on_body);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_multi_add_handle(multi_, easy_);
  {
    std::lock_guard lock(wake_mutex_);
    in_transfer_ = true;
  }

  Outcome outcome;
  bool done = false;
  while (!done) {
    int running = 0;
    if (CURLMcode mc = curl_multi_perform(multi_, &running); mc != CURLM_OK) {
      outcome = {Kind::Failed, curl_multi_strerror(mc)};
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      done = true;
      const CURLcode result = msg->data.result;
      if (stopped_) outcome = {Kind::Stopped, {}};
      else if (result == CURLE_OK) outcome = {Kind::Ended, {}};
      else outcome = {Kind::Failed, error_text_[0] != '\0' ? std::string(error_text_) : curl_easy_strerror(result)};
    }
    if (done) break;
    int wait_ms = 60'000;  // `wake()` ends the wait at once
    // Also runs before the first wait, so a stop requested before in_transfer_ was set is still
    // noticed. A handler that lowers wait_ms to 10000 is asked again within about ten seconds even
    // if nothing arrives.
    if (handlers.idle(wait_ms) == Step::Stop) {
      outcome = {Kind::Stopped, {}};
      break;
    }
    curl_multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
  }

  {
    std::lock_guard lock(wake_mutex_);
    in_transfer_ = false;
  }
  // After a break this is what abandons the unfinished transfer. The header list is freed only
  // once the handle is detached and no longer points to it.
  curl_multi_remove_handle(multi_, easy_);
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(header_list);
  handlers_ = nullptr;
  return outcome;
}

}  // namespace vantiro::http
