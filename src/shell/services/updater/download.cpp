/*
 * Fetches the update feed into memory and the update package to disk, using an HTTP client that
 * hands over the head and the body piece by piece. For a package, download_file opens the part
 * file, asks for the bytes after its present end and shares a FileSink with two callbacks:
 * begin_body judges the response head, write_body appends the data. A callback can only stop the
 * transfer, so it leaves the cause in the sink, and download_file turns that into an error once
 * the client returns. Only a complete, synced file gets its final name.
 */
#include "shell/services/updater/download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "http/client.hpp"

namespace shell::services::updater {
namespace fs = std::filesystem;
namespace {

using vantiro::http::Client;
using vantiro::http::ResponseHead;
using vantiro::http::Step;

constexpr int kConnectTimeoutS = 30;
constexpr int kStallSeconds = 60;  // no byte for this long ends the transfer
constexpr int kFeedTimeoutS = 60;

Client::Limits limits(int total_seconds) {
  return {kConnectTimeoutS, kStallSeconds, total_seconds, 5};
}

vantiro::http::RequestHeaders request_headers() {
  vantiro::http::RequestHeaders headers;
  headers.add("User-Agent", "vantiro-updater");
  return headers;
}

struct FileSink {
  int fd = -1;
  uint64_t offset = 0;    // bytes already in the file when this transfer began
  uint64_t written = 0;   // bytes of this transfer
  // Limits the whole file, resumed bytes included, not just this transfer.
  uint64_t max = 0;
  bool started = false;
  bool too_large = false;
  bool write_failed = false;
  long status = 0;
  const DownloadEvents* events = nullptr;
  std::optional<uint64_t> total;
};

// The response head: decide whether to append (206) or start over (200).
Step begin_body(FileSink& s, const ResponseHead& head) {
  s.status = head.status;
  // Stopping here keeps the body of an error page out of the part file.
  if (s.status != 200 && s.status != 206) return Step::Stop;
  if (s.status == 200 && s.offset > 0) {
    // Both calls are needed: truncating leaves the write position at the old end, and writing from
    // there would open a gap of zeros at the start.
    if (::ftruncate(s.fd, 0) != 0 || ::lseek(s.fd, 0, SEEK_SET) != 0) {
      s.write_failed = true;
      return Step::Stop;
    }
    s.offset = 0;
  }
  // The length of a 206 counts only the remainder: with 300 bytes on disk and a length of 700, the
  // total is 1000. For a 200 the offset is 0 by now.
  if (head.content_length) s.total = s.offset + *head.content_length;
  if (s.total && *s.total > s.max) {
    s.too_large = true;
    return Step::Stop;
  }
  s.started = true;
  if (s.events->started) s.events->started(s.total);
  // Bytes kept from an earlier attempt are reported as a first chunk, so the progress adds up to
  // the total.
  if (s.offset > 0 && s.events->progress) s.events->progress(s.offset);
  return Step::Continue;
}

Step write_body(FileSink& s, std::string_view data) {
  // Checked per chunk as well, because the head may give no length. With a limit of 1000, 300
  // resumed and 600 written, a chunk of 101 bytes stops the transfer.
  if (s.offset + s.written + data.size() > s.max) {
    s.too_large = true;
    return Step::Stop;
  }
  for (size_t done = 0; done < data.size();) {
    ssize_t w = ::write(s.fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      s.write_failed = true;
      return Step::Stop;
    }
    // A write may take fewer bytes than asked, so the loop continues with the rest.
    done += size_t(w);
  }
  s.written += data.size();
  if (s.events->progress) s.events->progress(data.size());
  return Step::Continue;
}

}  // namespace

Result<FetchReply> fetch_text(const std::string& url, size_t max_bytes) {
  FetchReply reply;
  bool too_large = false;
  Client client;
  const Client::Outcome outcome = client.get(
      url, request_headers(),
      {[&](const ResponseHead& head) {
         reply.status = head.status;
         return Step::Continue;
       },
       [&](std::string_view data) {
         if (reply.body.size() + data.size() > max_bytes) {
           too_large = true;
           return Step::Stop;
         }
         reply.body.append(data);
         return Step::Continue;
       },
       {}},
      limits(kFeedTimeoutS));
  // Tested before the outcome, so that a transfer we stopped is reported by its cause. An HTTP
  // error status is not a failure here: the caller finds it in the reply.
  if (too_large) return err("the update feed is too large");
  if (outcome.kind != Client::Outcome::Kind::Ended)
    return err("could not reach the update server: " + outcome.error);
  return reply;
}

Result<void> download_file(const std::string& url, const fs::path& dest, uint64_t max_bytes, const DownloadEvents& events) {
  std::error_code ec;
  fs::create_directories(dest.parent_path(), ec);
  const fs::path part = dest.string() + ".part";
  // Only a 416 on the first pass leads to a second one; the other paths return.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return err(std::string("could not store the update: ") + std::strerror(errno));
    // Gives the size to resume from and also places the following writes at the end. A part of 300
    // bytes asks for "bytes=300-".
    off_t have = ::lseek(fd, 0, SEEK_END);
    FileSink sink;
    sink.fd = fd;
    sink.offset = have > 0 ? uint64_t(have) : 0;
    sink.max = max_bytes;
    sink.events = &events;
    vantiro::http::RequestHeaders headers = request_headers();
    if (sink.offset > 0) headers.add("Range", "bytes=" + std::to_string(sink.offset) + "-");
    Client client;
    const Client::Outcome outcome =
        client.get(url, headers,
                   {[&](const ResponseHead& head) { return begin_body(sink, head); },
                    [&](std::string_view data) { return write_body(sink, data); }, {}},
                   limits(0));
    const long status = sink.status;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);

    if (status == 416 && attempt == 0) {  // the range no longer fits this file: start over
      fs::remove(part, ec);
      continue;
    }
    if (sink.too_large) {
      fs::remove(part, ec);
      return err("the update package is too large");
    }
    if (sink.write_failed || !synced) return err("could not store the update");
    // A status of 0 means that no response head came. It falls through to the outcome check, which
    // keeps the part file for resuming.
    if (status != 0 && status != 200 && status != 206) {
      fs::remove(part, ec);
      return err("the update download failed: HTTP " + std::to_string(status));
    }
    if (outcome.kind != Client::Outcome::Kind::Ended)
      return err("the update download was interrupted: " + outcome.error);
    if (sink.total && sink.offset + sink.written != *sink.total) return err("the update download was interrupted");
    fs::rename(part, dest, ec);
    if (ec) return err("could not store the update: " + ec.message());
    return {};
  }
  return err("the update download failed");
}

}  // namespace shell::services::updater
