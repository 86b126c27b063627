/*
 * Simulates a unit reached over TCP. It connects out to the uploader and answers 8-byte packets of
 * four big-endian words (code, address, count, value) for version, block read, block write, run
 * and date-and-time. Writes land in a RAM buffer, and a run copies that buffer into a flash page
 * or half page. Every change to the simulated memory goes through record, which holds the mutex
 * and saves the state file, so memory() can read from another thread while run works on the thread
 * made by start. A TP model instead sends an identity record and takes a package transfer, and
 * configured faults alter single replies, reads or the whole exchange.
 */
#include "ethernet_unit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>

#include "tp_fetch.h"
#include "unit_state.h"

namespace kad::unitsim {
namespace {

constexpr std::uint16_t kReadBlock = 0x9001, kWriteBlock = 0x9002, kRunLoaded = 0x9003, kSendVersion = 0x9005,
                        kSendDateTime = 0x9007;
constexpr std::uint16_t kRamBufferAddress = 0x8000;
constexpr std::uint16_t kRamProgramAddress = 0x0800;  // where the uploader puts the RAM writer
constexpr std::size_t kTpRecordBytes = 73;
constexpr std::uint16_t kDeviceTp = 836;

std::uint16_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t index) {
  // Words travel big-endian: bytes 0x90, 0x01 at index 0 read as 0x9001. The caller must supply at
  // least 2 * index + 2 bytes.
  return static_cast<std::uint16_t>(bytes[2 * index] << 8 | bytes[2 * index + 1]);
}

void appendWord(std::vector<std::uint8_t>& bytes, std::uint16_t word) {
  bytes.push_back(static_cast<std::uint8_t>(word >> 8));
  bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

// Reads exactly `count` bytes; false when the uploader ended the connection first.
bool readExactly(int fd, std::vector<std::uint8_t>& bytes, std::size_t count) {
  bytes.resize(count);
  for (std::size_t done = 0; done < count;) {
    const auto got = ::recv(fd, bytes.data() + done, count - done, 0);
    // An interrupted call is retried. A return of 0 means the peer closed, and that, like an
    // error, ends the read with false.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The TP's identity record: client, serial, five versions, hardware series and type.
std::vector<std::uint8_t> tpIdentityRecord(const UnitIdentity& identity) {
  // Fields are fixed slots in a zero-filled 73-byte record. Text is converted to Latin-1 and cut
  // to its slot, so a shorter text leaves zeros after it.
  std::vector<std::uint8_t> record(kTpRecordBytes, 0);
  const auto put = [&](std::size_t offset, std::size_t size, std::string_view text) {
    const auto latin1 = latin1FromUtf8(text);
    for (std::size_t i = 0; i < size && i < latin1.size(); ++i) record[offset + i] = static_cast<std::uint8_t>(latin1[i]);
  };
  put(0, 16, identity.client);
  put(16, 9, identity.serial);
  const std::string& v = identity.versions;  // "12-34-56"
  // Versions "12-34-56" give "12", "34" and "56" in three 3-byte slots. A shorter string such as
  // "12" leaves the second and third slots empty, and the fourth slot always holds "01".
  put(25, 3, v.substr(0, std::min<std::size_t>(2, v.size())));
  put(28, 3, v.size() >= 5 ? v.substr(3, 2) : "");
  put(31, 3, v.size() >= 8 ? v.substr(6, 2) : "");
  put(34, 3, "01");
  put(37, 3, identity.sliver);
  // "1A": series 1, type A; a one-letter type is sent alone.
  put(40, 2, identity.hardwareType);
  return record;
}

}  // namespace

std::optional<EthernetFault> parseEthernetFault(std::string_view text) {
  // report-failure is the only fault without a count. Every other name needs a positive decimal
  // count after its colon, so "split:0", "split:" and "split:3x" are refused.
  if (text == "report-failure") return EthernetFault{EthernetFault::Kind::ReportsFailure, 0};
  static constexpr std::pair<std::string_view, EthernetFault::Kind> kNames[] = {
      {"corrupt-readback:", EthernetFault::Kind::CorruptReadBacks},
      {"short-read:", EthernetFault::Kind::ShortRead},
      {"long-read:", EthernetFault::Kind::LongRead},
      {"split:", EthernetFault::Kind::Split},
      {"silent:", EthernetFault::Kind::Silent},
      {"close-at-read:", EthernetFault::Kind::CloseAtRead},
  };
  for (const auto& [prefix, kind] : kNames) {
    if (!text.starts_with(prefix)) continue;
    const auto number = text.substr(prefix.size());
    int count = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), count);
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || count < 1) return std::nullopt;
    return EthernetFault{kind, count};
  }
  return std::nullopt;
}

std::uint16_t deviceTypeOf(const EthernetUnitOptions& options) {
  if (options.deviceType) return *options.deviceType;
  // An explicit device type wins. Otherwise a TP reports kDeviceTp and every other model reports
  // 0.
  return normalizedModel(options.identity.model) == EquipmentModel::TP ? kDeviceTp : 0;
}

EthernetUnit::EthernetUnit(EthernetUnitOptions options) : options_(std::move(options)) {
  memory_.model = normalizedModel(options_.identity.model);
  memory_.kind = ExchangeKind::PageRecords;
  memory_.flash[0] = buildPageZeroWords(options_.identity);
  // The unit keeps its module word in word 16 of page 15.
  auto& page15 = memory_.flash[15];
  // Page 15 is half a page of 0xFFFF words with only the module word set, so reads of it return
  // that word at offset 16.
  page15.assign(kHalfPageWords, 0xFFFF);
  page15[16] = options_.identity.moduleWord;
  // Only CorruptReadBacks needs a budget that counts down. The other faults read options_.fault at
  // the moment they apply.
  if (options_.fault.kind == EthernetFault::Kind::CorruptReadBacks) readBacksLeftToCorrupt_ = options_.fault.count;
}

EthernetUnit::~EthernetUnit() { stop(); }

void EthernetUnit::start() {
  thread_ = std::thread([this] {
    std::string ignored;
    run(ignored);
  });
}

void EthernetUnit::stop() {
  // Shutting the socket down wakes a recv blocked in the thread, so the join that follows does not
  // wait on the uploader. fd_ is read once because the thread resets it when it ends.
  if (const int fd = fd_; fd >= 0) ::shutdown(fd, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
}

void EthernetUnit::finish() {
  // Waits for the exchange to end by itself, without shutting the socket down.
  if (thread_.joinable()) thread_.join();
}

UnitMemory EthernetUnit::memory() const {
  std::lock_guard lock(mutex_);
  return memory_;
}

// Changes the memory and saves the state before the uploader hears of the change.
void EthernetUnit::record(const std::function<void(UnitMemory&)>& change) {
  std::lock_guard lock(mutex_);
  change(memory_);
  // Saving inside the lock keeps the file in step with memory_. Every call saves, including the
  // calls with empty changes in run.
  if (!options_.stateFile.empty()) saveState(memory_, options_.stateFile);
}

bool EthernetUnit::run(std::string& error) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options_.port);
  if (::inet_pton(AF_INET, options_.host.c_str(), &address.sin_addr) != 1) {
    error = "not an IPv4 address: " + options_.host;
    return false;
  }
  // The uploader may not be listening yet: try again until the time runs out.
  const auto giveUp = std::chrono::steady_clock::now() + options_.connectFor;
  int fd = -1;
  for (;;) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Each attempt uses a fresh socket. Attempts repeat every 50 ms until connectFor has passed,
    // and then the unit is recorded as vanished.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    error = std::string("cannot reach the uploader: ") + std::strerror(errno);
    ::close(fd);
    if (std::chrono::steady_clock::now() >= giveUp) {
      record([](UnitMemory& memory) { memory.vanished = true; });
      disconnected_ = true;
      return false;
    }
    ::poll(nullptr, 0, 50);
  }
  const int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  fd_ = fd;
  // The empty change saves the initial state as soon as the connection stands.
  record([](UnitMemory&) {});
  serve(fd);
  // finished is recorded however serve returned: the uploader hung up, a fault closed the link, or
  // a send failed.
  record([](UnitMemory& memory) { memory.finished = true; });
  fd_ = -1;
  ::close(fd);
  disconnected_ = true;
  return true;
}

bool EthernetUnit::reply(int fd, const std::vector<std::uint8_t>& bytes) {
  // Once packets_ reaches the fault count, replies are dropped but reported as sent, so the
  // exchange goes on while the uploader hears nothing.
  const bool silent = options_.fault.kind == EthernetFault::Kind::Silent && packets_ >= options_.fault.count;
  if (silent) return true;
  // Under Split every reply goes out in pieces of count bytes, so 10 bytes under split:4 go as 4,
  // 4 and 2. MSG_NOSIGNAL turns a closed peer into a send error instead of a signal, and a short
  // send counts as failure.
  const std::size_t piece = options_.fault.kind == EthernetFault::Kind::Split
                                ? static_cast<std::size_t>(options_.fault.count)
                                : bytes.size();
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t size = std::min(piece, bytes.size() - done);
    if (::send(fd, bytes.data() + done, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) return false;
    done += size;
    // A pause between pieces, so they travel as separate segments.
    if (done < bytes.size()) ::poll(nullptr, 0, 2);
  }
  return true;
}

// A TP of protocol 0 or 1 keeps what the uploader sends after the identification, until the
// uploader hangs up. A later one reads the opening bytes, fetches its packages from the web server
// when the uploader says it runs, reports its progress (protocol 4 on) and answers with its result.
bool EthernetUnit::takeTpTransfer(int fd) {
  // When fetchPackages fails, the reading loop is skipped and the transfer ends. On success the
  // loop below still keeps whatever else the uploader sends.
  if (options_.protocol >= 2 && !fetchPackages(fd)) return true;
  std::uint8_t chunk[4096];
  // Reads until the uploader closes or an error occurs, appending each chunk to tpReceived and
  // saving it.
  for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) {
    record([&](UnitMemory& memory) { memory.tpReceived.insert(memory.tpReceived.end(), chunk, chunk + got); });
  }
  return true;
}

bool EthernetUnit::fetchPackages(int fd) {
  std::vector<std::uint8_t> bytes;
  const auto keep = [&](std::size_t count) {
    if (!readExactly(fd, bytes, count)) return false;
    record([&](UnitMemory& memory) { memory.tpReceived.insert(memory.tpReceived.end(), bytes.begin(), bytes.end()); });
    return true;
  };
  // A date-and-time packet may come first; then the two zero bytes are left out.
  if (!readExactly(fd, bytes, 2)) return false;
  if (wordAt(bytes, 0) == kSendDateTime) {
    std::vector<std::uint8_t> rest;
    // The packet has 9 words after its code. They are stored with the code as one 10-word packet.
    if (!readExactly(fd, rest, 18)) return false;
    std::vector<std::uint16_t> packet = {kSendDateTime};
    for (std::size_t i = 0; i < 9; ++i) packet.push_back(wordAt(rest, i));
    record([&](UnitMemory& memory) { memory.dateTimePackets.push_back(packet); });
  } else {
    record([&](UnitMemory& memory) { memory.tpReceived.insert(memory.tpReceived.end(), bytes.begin(), bytes.end()); });
  }
  // Protocol 2 sends two profile bytes, other protocols send one. The single byte after them stays
  // in bytes and says whether the uploader's server started, and only a nonzero value leads to a
  // fetch.
  if (!keep(options_.protocol == 2 ? 2 : 1) || !keep(1)) return false;  // profile (and zero), server started
  bool fetchedAll = false;
  if (bytes[0] != 0) {
    const auto report = [&](std::size_t done, std::size_t of) {
      if (options_.protocol < 4) return;
      // Progress goes out as a 32-bit percentage, lowest byte first, so 3 done of 4 gives 75, sent
      // as {75, 0, 0, 0}. It passes through reply, so Silent and Split apply to it too.
      const auto percent = static_cast<std::int32_t>(100 * done / of);
      reply(fd, {static_cast<std::uint8_t>(percent), 0, 0, 0});
      if (options_.afterProgressReport) options_.afterProgressReport(percent);
    };
    const auto packages = fetchTpPackages(options_.host, options_.httpPort, report);
    if (packages) {
      record([&](UnitMemory& memory) {
        for (const auto& package : *packages) {
          UnitEvent event;
          event.index = static_cast<int>(memory.events.size()) + 1;
          event.kind = EventKind::Image;
          event.file = package.name;
          event.byteCount = package.bytes.size();
          // Each package becomes an Image event numbered after the existing events, and its bytes
          // are kept in images under that same number.
          event.crc = crc32(package.bytes);
          memory.events.push_back(event);
          memory.images[event.index] = package.bytes;
        }
      });
      fetchedAll = true;
    }
    // The device file is fetched and recorded whether or not the packages arrived.
    const auto deviceFile = fetchTpDeviceFile(options_.host, options_.httpPort);
    record([&](UnitMemory& memory) { memory.tpDeviceFile = deviceFile; });
  }
  if (options_.protocol >= 4) reply(fd, {0xFF, 0xFF, 0xFF, 0xFF});  // -1: no more reports
  // Success needs every package fetched, and ReportsFailure forces 0 even then. A server that
  // never started also yields 0.
  const bool succeeded = fetchedAll && options_.fault.kind != EthernetFault::Kind::ReportsFailure;
  return reply(fd, {static_cast<std::uint8_t>(succeeded ? 1 : 0)});
}

bool EthernetUnit::serve(int fd) {
  std::vector<std::uint8_t> bytes;
  const bool tp = normalizedModel(options_.identity.model) == EquipmentModel::TP;
  for (;;) {
    // Every packet begins with 8 bytes, and a closed link ends serving normally. packets_ counts
    // these headers, and the Silent fault compares against that count.
    if (!readExactly(fd, bytes, 8)) return true;
    ++packets_;
    const std::uint16_t code = wordAt(bytes, 0), address = wordAt(bytes, 1), count = wordAt(bytes, 2),
                        value = wordAt(bytes, 3);
    switch (code) {
      case kSendVersion: {
        // The version packet carries 2 more bytes, which are read and dropped. The answer is four
        // words (0, protocol, device type, 0), followed for a TP by its identity record, after
        // which a TP leaves this loop for good.
        if (!readExactly(fd, bytes, 2)) return true;
        std::vector<std::uint8_t> answer;
        for (const std::uint16_t w : {std::uint16_t{0}, options_.protocol, deviceTypeOf(options_), std::uint16_t{0}}) {
          appendWord(answer, w);
        }
        if (tp) {
          const auto identity = tpIdentityRecord(options_.identity);
          answer.insert(answer.end(), identity.begin(), identity.end());
        }
        if (!reply(fd, answer)) return false;
        if (tp) return takeTpTransfer(fd);
        break;
      }
      case kReadBlock: {
        ++blockReads_;
        // Words the page lacks stay 0xFFFF, as does every word of a page never written. Reading 4
        // words at address 10 of a 12-word page gives 2 real words and 2 of 0xFFFF.
        std::vector<std::uint16_t> words(count, 0xFFFF);
        bool corrupt = false;
        {
          std::lock_guard lock(mutex_);
          if (const auto page = memory_.flash.find(value); page != memory_.flash.end()) {
            for (std::size_t i = 0; i < count && address + i < page->second.size(); ++i) words[i] = page->second[address + i];
          }
          // Only the first read after a run can be corrupted, and any read clears afterRun_. So
          // corrupt-readback:2 spoils the first read after each of two runs by flipping the low
          // bit of its first word.
          if (afterRun_ && readBacksLeftToCorrupt_ > 0 && count > 0) {
            --readBacksLeftToCorrupt_;
            corrupt = true;
          }
        }
        afterRun_ = false;
        if (corrupt) words[0] ^= 0x0001;
        std::vector<std::uint8_t> answer;
        for (const auto w : words) appendWord(answer, w);
        // The Nth block read of the connection meets the read faults. close-at-read hangs up
        // instead of answering, short-read drops the last byte, and long-read adds a 0xFFFF word.
        if (blockReads_ == options_.fault.count) {
          if (options_.fault.kind == EthernetFault::Kind::CloseAtRead) return true;
          if (options_.fault.kind == EthernetFault::Kind::ShortRead) answer.pop_back();
          if (options_.fault.kind == EthernetFault::Kind::LongRead) appendWord(answer, 0xFFFF);
        }
        if (!reply(fd, answer)) return false;
        break;
      }
      case kWriteBlock: {
        if (!readExactly(fd, bytes, 2 * std::size_t{count})) return true;
        record([&](UnitMemory& memory) {
          // Addresses from 0x8000 fill the RAM buffer and addresses from 0x0800 fill the RAM
          // program, each at its offset from its base. Four words at 0x8010 fill buffer entries 16
          // to 19, growing an empty buffer to 20 with 0xFFFF in the gap.
          const bool buffer = address >= kRamBufferAddress;
          if (!buffer && address < kRamProgramAddress) return;  // the unit's own RAM: not kept
          auto& target = buffer ? ramBuffer_ : memory.ramProgram;
          const std::size_t first = address - (buffer ? kRamBufferAddress : kRamProgramAddress);
          if (target.size() < first + count) target.resize(first + count, 0xFFFF);
          for (std::size_t i = 0; i < count; ++i) target[first + i] = wordAt(bytes, i);
        });
        if (!reply(fd, std::vector<std::uint8_t>(8, 0))) return false;
        break;
      }
      case kRunLoaded: {
        // The writer in RAM programs the buffer into bank `value`: page value / 2, half value % 2.
        record([&](UnitMemory& memory) {
          UnitEvent event;
          event.index = static_cast<int>(memory.events.size()) + 1;
          // Value 7 writes the buffer as the second half of page 3: the page is cut or padded to
          // kHalfPageWords and the buffer is appended. Value 6 replaces page 3 with the buffer
          // whole.
          event.page = value / 2;
          event.wordCount = ramBuffer_.size();
          event.crc = crc32OfWords(ramBuffer_);
          auto& page = memory.flash[event.page];
          if (value % 2 == 0) {
            event.kind = EventKind::Page;
            page = ramBuffer_;
          } else {
            event.kind = EventKind::SecondHalf;
            event.halfOf = event.page;
            page.resize(kHalfPageWords, 0xFFFF);
            page.insert(page.end(), ramBuffer_.begin(), ramBuffer_.end());
          }
          memory.events.push_back(event);
          // Emptying the buffer makes the next bank start from fresh writes only.
          ramBuffer_.clear();
        });
        afterRun_ = true;
        // bankTime holds back the answer, and a value of 0 answers at once.
        if (options_.bankTime.count() > 0) std::this_thread::sleep_for(options_.bankTime);
        if (!reply(fd, std::vector<std::uint8_t>(8, 0))) return false;
        break;
      }
      case kSendDateTime: {
        // The date-and-time packet has 6 more words and gets no answer. The four header words and
        // these six are stored as one 10-word packet.
        if (!readExactly(fd, bytes, 12)) return true;
        std::vector<std::uint16_t> packet = {code, address, count, value};
        for (std::size_t i = 0; i < 6; ++i) packet.push_back(wordAt(bytes, i));
        record([&](UnitMemory& memory) { memory.dateTimePackets.push_back(packet); });
        break;
      }
      default:
        return true;  // not a packet this unit knows: it hangs up
    }
  }
}

}  // namespace kad::unitsim
