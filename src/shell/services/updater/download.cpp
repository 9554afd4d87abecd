#include "shell/services/updater/download.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace shell::services::updater {
namespace fs = std::filesystem;
namespace {

constexpr long kConnectTimeoutS = 30;
constexpr long kStallSeconds = 60;  // less than 1 byte/s for this long ends the transfer

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::unique_ptr<CURL, CurlDeleter> new_handle(const std::string& url) {
  static const bool init = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)init;
  std::unique_ptr<CURL, CurlDeleter> c(curl_easy_init());
  if (!c) return c;
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
  curl_easy_setopt(c.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c.get(), CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(c.get(), CURLOPT_USERAGENT, "vantiro-updater");
  return c;
}

struct TextSink {
  std::string body;
  size_t max;
  bool too_large = false;
};

size_t on_text(char* data, size_t size, size_t n, void* user) {
  auto* s = static_cast<TextSink*>(user);
  if (s->body.size() + size * n > s->max) {
    s->too_large = true;
    return 0;
  }
  s->body.append(data, size * n);
  return size * n;
}

struct FileSink {
  int fd = -1;
  uint64_t offset = 0;    // bytes already in the file when this transfer began
  uint64_t written = 0;   // bytes of this transfer
  uint64_t max = 0;
  bool started = false;
  bool too_large = false;
  bool write_failed = false;
  long status = 0;
  CURL* curl = nullptr;
  const DownloadEvents* events = nullptr;
  std::optional<uint64_t> total;
};

// The first body byte of a transfer: decide whether to append (206) or start over (200).
bool begin_body(FileSink* s) {
  curl_easy_getinfo(s->curl, CURLINFO_RESPONSE_CODE, &s->status);
  if (s->status == 200 && s->offset > 0) {
    if (::ftruncate(s->fd, 0) != 0 || ::lseek(s->fd, 0, SEEK_SET) != 0) return false;
    s->offset = 0;
  }
  if (s->status != 200 && s->status != 206) return false;
  curl_off_t length = -1;
  curl_easy_getinfo(s->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length >= 0) s->total = s->offset + uint64_t(length);
  if (s->total && *s->total > s->max) {
    s->too_large = true;
    return false;
  }
  s->started = true;
  if (s->events->started) s->events->started(s->total);
  if (s->offset > 0 && s->events->progress) s->events->progress(s->offset);
  return true;
}

size_t on_file(char* data, size_t size, size_t n, void* user) {
  auto* s = static_cast<FileSink*>(user);
  const size_t len = size * n;
  if (!s->started && !begin_body(s)) return 0;
  if (s->offset + s->written + len > s->max) {
    s->too_large = true;
    return 0;
  }
  for (size_t done = 0; done < len;) {
    ssize_t w = ::write(s->fd, data + done, len - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      s->write_failed = true;
      return 0;
    }
    done += size_t(w);
  }
  s->written += len;
  if (s->events->progress) s->events->progress(len);
  return len;
}

}  // namespace

Result<FetchReply> fetch_text(const std::string& url, size_t max_bytes) {
  auto c = new_handle(url);
  if (!c) return err("could not start an HTTP request");
  TextSink sink{{}, max_bytes};
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, on_text);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, 60L);
  CURLcode rc = curl_easy_perform(c.get());
  if (sink.too_large) return err("the update feed is too large");
  if (rc != CURLE_OK) return err(std::string("could not reach the update server: ") + curl_easy_strerror(rc));
  FetchReply reply;
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  reply.body = std::move(sink.body);
  return reply;
}

Result<void> download_file(const std::string& url, const fs::path& dest, uint64_t max_bytes, const DownloadEvents& events) {
  std::error_code ec;
  fs::create_directories(dest.parent_path(), ec);
  const fs::path part = dest.string() + ".part";
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return err(std::string("could not store the update: ") + std::strerror(errno));
    off_t have = ::lseek(fd, 0, SEEK_END);
    FileSink sink;
    sink.fd = fd;
    sink.offset = have > 0 ? uint64_t(have) : 0;
    sink.max = max_bytes;
    sink.events = &events;
    auto c = new_handle(url);
    if (!c) {
      ::close(fd);
      return err("could not start an HTTP request");
    }
    sink.curl = c.get();
    const std::string range = std::to_string(sink.offset) + "-";
    if (sink.offset > 0) curl_easy_setopt(c.get(), CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, on_file);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &sink);
    CURLcode rc = curl_easy_perform(c.get());
    long status = sink.status;
    if (!sink.started) curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &status);
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);

    if (rc == CURLE_OK && !sink.started && (status == 200 || status == 206)) {
      // An empty body: begin_body never ran.
      if (sink.offset == 0 || status == 206) {
        if (events.started) events.started(sink.offset);
        if (sink.offset > 0 && events.progress) events.progress(sink.offset);
      } else {
        fs::resize_file(part, 0, ec);  // 200 with nothing: the file is empty
      }
      sink.started = true;
    }
    if (status == 416 && attempt == 0) {  // the range no longer fits this file: start over
      fs::remove(part, ec);
      continue;
    }
    if (sink.too_large) {
      fs::remove(part, ec);
      return err("the update package is too large");
    }
    if (sink.write_failed || !synced) return err("could not store the update");
    if (status != 0 && status != 200 && status != 206) {
      fs::remove(part, ec);
      return err("the update download failed: HTTP " + std::to_string(status));
    }
    if (rc != CURLE_OK) return err(std::string("the update download was interrupted: ") + curl_easy_strerror(rc));
    if (sink.total && sink.offset + sink.written != *sink.total) return err("the update download was interrupted");
    fs::rename(part, dest, ec);
    if (ec) return err("could not store the update: " + ec.message());
    return {};
  }
  return err("the update download failed");
}

}  // namespace shell::services::updater
