/*
 * Runs an HTTP server on the loopback address whose answer for each path is scripted beforehand,
 * and keeps every request it gets. The handler thread and the test share the answer table and the
 * request list under one mutex. Each scripted answer picks one way of sending: a plain body, a
 * file read in blocks, an endless drip, generated zeros, or a body cut short. File helpers read
 * and write whole files and damage one stored zip entry.
 */
#include "support/loopback_http_server.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kad::test {

LoopbackHttpServer::LoopbackHttpServer() : server_(std::make_unique<httplib::Server>()) {
  // One handler takes every GET path; the answer is copied under the lock, so a long streaming
  // reply never holds the mutex.
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Answer answer;
    bool known = false;
    {
      std::lock_guard lock(mutex_);
      // Each request is recorded before its answer is chosen, unknown paths included.
      requests_.push_back({request.path, request.get_header_value("User-Agent")});
      const auto found = answers_.find(request.path);
      if (found != answers_.end()) {
        answer = found->second;
        known = true;
      }
    }
    // Paths that were never scripted get 404, which the branch below turns into an HTML error
    // page.
    if (!known) answer.status = 404;
    response.status = answer.status;
    if (answer.status != 200) {
      response.set_content("<html><body>Error " + std::to_string(answer.status) + "</body></html>", "text/html");
    } else if (!answer.file.empty()) {
      const auto size = static_cast<std::size_t>(std::filesystem::file_size(answer.file));
      auto stream = std::make_shared<std::ifstream>(answer.file, std::ios::binary);
      // The length comes from the file's size; httplib then asks for pieces at rising offsets, and
      // each call sends at most 64 KiB read from that offset.
      response.set_content_provider(size, "application/octet-stream",
                                    [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      std::vector<char> block(std::min<std::size_t>(length, 64 * 1024));
                                      stream->seekg(static_cast<std::streamoff>(offset));
                                      stream->read(block.data(), static_cast<std::streamsize>(block.size()));
                                      return sink.write(block.data(), static_cast<std::size_t>(stream->gcount()));
                                    });
    } else if (answer.dripPerSecond > 0) {
      // For example, 10 bytes per second writes ten 'd' bytes, then waits a second, without end.
      // When the server is stopping, pauseASecond returns false, which ends the reply.
      const std::size_t perSecond = answer.dripPerSecond;
      response.set_chunked_content_provider("application/octet-stream",
                                            [this, perSecond](std::size_t, httplib::DataSink& sink) {
                                              const std::string bytes(perSecond, 'd');
                                              return sink.write(bytes.data(), bytes.size()) && pauseASecond();
                                            });
    } else if (answer.zeros > 0) {
      // For a total of 100000: offset 0 writes 65536 bytes, offset 65536 writes 34464, and offset
      // 100000 marks the stream done.
      const auto provide = [](std::uint64_t total) {
        return [total](std::size_t offset, httplib::DataSink& sink) {
          static const std::vector<char> block(64 * 1024, '\0');
          if (offset >= total) {
            sink.done();
            return true;
          }
          return sink.write(block.data(), std::min<std::uint64_t>(block.size(), total - offset));
        };
      };
      // Announced, the length goes in the header; otherwise the same generator feeds a chunked
      // reply, which has no length.
      if (answer.zerosAnnounced) {
        response.set_content_provider(static_cast<std::size_t>(answer.zeros), "application/octet-stream",
                                      [provide, total = answer.zeros](std::size_t offset, std::size_t,
                                                                      httplib::DataSink& sink) {
                                        return provide(total)(offset, sink);
                                      });
      } else {
        response.set_chunked_content_provider("application/octet-stream", provide(answer.zeros));
      }
    } else if (answer.cutAfter != std::string::npos) {
      // For a 1000-byte body cut after 400: the header promises 1000 bytes, the first call sends
      // 400, and the call at offset 400 returns false, so the client gets a short body.
      auto body = std::make_shared<std::string>(answer.body);
      const std::size_t sent = answer.cutAfter;
      response.set_content_provider(body->size(), "application/octet-stream",
                                    [body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset >= sent) return false;  // drops the connection
                                      return sink.write(body->data() + offset, sent - offset);
                                    });
    } else {
      response.set_content(answer.body, "application/octet-stream");
    }
  });
  // The port is bound before the thread starts, so baseUrl is valid as soon as the constructor
  // returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("no loopback port for the test server");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopping_ is set and announced before stop(), so a drip answer waiting in pauseASecond wakes at
// once and ends its reply before the thread is joined.
LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stoppingChanged_.notify_all();
  server_->stop();
  thread_.join();
}

std::string LoopbackHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackHttpServer::serve(const std::string& path, std::string body) {
  std::lock_guard lock(mutex_);
  // Setting a path again replaces its earlier answer; the plain body is sent only while the cut
  // size stays npos.
  answers_[path] = Answer{200, std::move(body), {}, std::string::npos};
}

void LoopbackHttpServer::serveFile(const std::string& path, const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  answers_[path] = Answer{200, {}, file, std::string::npos};
}

void LoopbackHttpServer::drip(const std::string& path, std::size_t bytesPerSecond) {
  std::lock_guard lock(mutex_);
  Answer answer;
  answer.dripPerSecond = bytesPerSecond;
  answers_[path] = answer;
}

void LoopbackHttpServer::streamZeros(const std::string& path, std::uint64_t size, bool announced) {
  std::lock_guard lock(mutex_);
  Answer answer;
  answer.zeros = size;
  answer.zerosAnnounced = announced;
  answers_[path] = answer;
}

bool LoopbackHttpServer::pauseASecond() {
  std::unique_lock lock(mutex_);
  // wait_for is true only when stopping_ came true within the second, which this turns into false.
  return !stoppingChanged_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
}

void LoopbackHttpServer::fail(const std::string& path, int status) {
  std::lock_guard lock(mutex_);
  answers_[path] = Answer{status, {}, {}, std::string::npos};
}

void LoopbackHttpServer::cutAfter(const std::string& path, std::string body, std::size_t sent) {
  std::lock_guard lock(mutex_);
  answers_[path] = Answer{200, std::move(body), {}, sent};
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
  // A copy is returned, because the handler thread may still be appending.
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> LoopbackHttpServer::requestedPaths() const {
  std::vector<std::string> paths;
  for (const auto& request : requests()) paths.push_back(request.path);
  return paths;
}

std::string readWholeFile(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream content;
  content << stream.rdbuf();
  return content.str();
}

void writeWholeFile(const std::filesystem::path& file, const std::string& content) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

void damageZipEntry(const std::filesystem::path& archive, const std::string& name) {
  std::string bytes = readWholeFile(archive);
  const std::string signature("PK\x03\x04", 4);
  // Each local file header begins with this signature; the search resumes past it, so headers are
  // checked in order and the first one whose name matches is damaged.
  for (auto at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
    const auto field = [&](std::size_t offset) -> std::size_t {
      return static_cast<unsigned char>(bytes[at + offset]) | static_cast<unsigned char>(bytes[at + offset + 1]) << 8;
    };
    // Offset 26 holds the header's name length and offset 28 its extra field length; the name
    // starts at offset 30, and the stored data comes after the name and the extra field.
    if (field(26) != name.size() || bytes.compare(at + 30, name.size(), name) != 0) continue;
    // This flips the second stored byte; a nonzero mask always changes the byte.
    bytes[at + 30 + field(26) + field(28) + 1] ^= 0x55;
    writeWholeFile(archive, bytes);
    return;
  }
  throw std::runtime_error(name + " is not in " + archive.string());
}

}  // namespace kad::test
