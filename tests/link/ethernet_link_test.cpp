/*
 * Drives the program's Ethernet link from the unit's side over a real loopback TCP socket. RawLink
 * starts the window on an E1 unit and starts the connection. It then connects a RawUnit to the
 * listening port, reads the five-word version packet and answers it with eight zero bytes. The
 * accept handler is replaced so that the test's own link call runs on the listening thread, and
 * finish waits for that call. Each test then reads the request headers word by word and answers as
 * the unit would, checking chunking, reassembly, time limits, zero padding and the date packet.
 */
#include "link/ethernet_link.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "support/ethernet_fixture.h"

namespace kad {
namespace {

using test::EthernetFixture;
using namespace std::chrono_literals;

// The unit's end of the link driven by the test itself, packet by packet.
class RawUnit {
 public:
  // Connects in the constructor. TCP_NODELAY lets small sends, such as the first piece of a split
  // reply, go out without waiting to be merged.
  explicit RawUnit(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int yes = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  }
  ~RawUnit() { ::close(fd_); }
  // Loops on recv until exactly 2 * count bytes have arrived, since TCP may hand them over in any
  // sizes. A closed or failed socket yields an empty vector, which fails the caller's comparison.
  std::vector<std::uint16_t> readWords(std::size_t count) const {
    std::vector<std::uint8_t> bytes(2 * count);
    for (std::size_t done = 0; done < bytes.size();) {
      const auto got = ::recv(fd_, bytes.data() + done, bytes.size() - done, 0);
      if (got <= 0) return {};
      done += static_cast<std::size_t>(got);
    }
    return wireWords(bytes);
  }
  // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. The expectation requires every byte to
  // go in one call.
  void send(const std::vector<std::uint8_t>& bytes) const {
    EXPECT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int fd_;
};

// The window listening on the Ethernet link, with the accept handler replaced by what the test
// runs on the listening thread once the raw unit is there and has answered the version.
struct RawLink {
  explicit RawLink(std::function<void(EthernetLink&)> onUnit, std::function<void(EthernetFixture&)> prepare = {}) {
    auto& m = f.start(EquipmentModel::E1);
    if (prepare) prepare(f);
    // Captures this, so the RawLink must not move while the handler may still run. done is set
    // only after onUnit returns, and that is what finish waits on.
    m.ethernetLink().setAcceptHandler([&m, onUnit, this] {
      onUnit(m.ethernetLink());
      done.set_value();
    });
    m.connection().ButIniciarClick();
    // The listening port is known only after ButIniciarClick, so the unit connects afterwards.
    unit.emplace(m.ethernetLink().listeningPort());
    EXPECT_EQ(unit->readWords(5), (std::vector<std::uint16_t>{eth::kSendVersion, 0, 0, 0, eth::kProgramVersion}));
    unit->send(std::vector<std::uint8_t>(8, 0));
  }
  void finish() { done.get_future().wait(); }
  EthernetFixture f;
  std::promise<void> done;
  std::optional<RawUnit> unit;
};

// The words a unit holds from `firstAddress` on: each tells its address.
std::vector<std::uint16_t> pattern(std::size_t count, std::uint16_t firstAddress) {
  // Word i holds (firstAddress + i) * 3 + 1, truncated to 16 bits, so a chunk read at a wrong
  // address gives wrong words. For example, address 100 holds 301.
  std::vector<std::uint16_t> words(count);
  for (std::size_t i = 0; i < count; ++i) words[i] = static_cast<std::uint16_t>((firstAddress + i) * 3 + 1);
  return words;
}

TEST(EthernetLink, ABlockReadGoesInChunksOf720AtTheirAddressesAndSplitRepliesArePutTogether) {
  std::vector<std::uint16_t> words(2000, 0xFFFF);  // a longer reading before: the new one replaces it whole
  bool read = false;
  RawLink link([&](EthernetLink& eth) { read = eth.EthReadBlock(100, 1500, 3, words); });
  std::vector<std::vector<std::uint16_t>> requests;
  for (int chunk = 0; chunk < 3; ++chunk) {
    auto header = link.unit->readWords(4);
    requests.push_back(header);
    // The header's second word is the address and its third the word count, so the reply is
    // exactly the pattern for what was asked.
    const auto reply = wireBytes(pattern(header[2], header[1]));
    // Every reply comes in two pieces.
    link.unit->send({reply.begin(), reply.begin() + 7});
    link.unit->send({reply.begin() + 7, reply.end()});
  }
  link.finish();
  EXPECT_TRUE(read);
  // 1500 words from address 100 split into 720, 720 and the remaining 60, at 100, 820 and 1540.
  // The fourth word, 3, passes through in every chunk.
  const std::vector<std::vector<std::uint16_t>> expected = {
      {eth::kReadBlock, 100, 720, 3}, {eth::kReadBlock, 820, 720, 3}, {eth::kReadBlock, 1540, 60, 3}};
  EXPECT_EQ(requests, expected);
  EXPECT_EQ(words, pattern(1500, 100));
  EXPECT_TRUE(link.f.logHas("FLASH successfully read."));
}

TEST(EthernetLink, AReplyStillShortAtTheTimeLimitIsAnIncompletePacket) {
  bool read = true;
  std::vector<std::uint16_t> words;
  RawLink link([&](EthernetLink& eth) { read = eth.EthReadBlock(0, 720, 0, words); },
               [](EthernetFixture& f) {
                 f.h.main->ethernetLink().setReplyTimeLimit(200ms);
                 f.h.dialogs.expectMessage("Error getting data from the Ethernet. Incomplete packet.");
               });
  EXPECT_EQ(link.unit->readWords(4), (std::vector<std::uint16_t>{eth::kReadBlock, 0, 720, 0}));
  // 720 words need 1440 bytes. Sending one byte fewer leaves the reply short until the 200 ms
  // limit set in prepare.
  link.unit->send(std::vector<std::uint8_t>(1439, 0));
  link.finish();
  EXPECT_FALSE(read);
  EXPECT_TRUE(link.f.waitForConnectionEnd());
  EXPECT_TRUE(link.f.logHas("Ethernet connection closed."));
}

TEST(EthernetLink, BlockWritesGoInChunksAndWaitForEachAcknowledge) {
  const auto source = pattern(2000, 7);
  bool written = false;
  // Sends 1000 words of source, starting at index 100, to address 0x8000. They go as a chunk of
  // 720 and then one of 280.
  RawLink link([&](EthernetLink& eth) { written = eth.EthWriteBlock(source, 0x8000, 100, 5, 1000); });
  std::vector<std::uint16_t> received;
  for (const std::size_t chunk : {720u, 280u}) {
    const auto header = link.unit->readWords(4);
    // Each chunk's address moves on by the words already received: 0x8000, then 0x8000 + 720.
    EXPECT_EQ(header, (std::vector<std::uint16_t>{eth::kWriteBlock, static_cast<std::uint16_t>(0x8000 + received.size()),
                                                  static_cast<std::uint16_t>(chunk), 5}));
    const auto data = link.unit->readWords(chunk);
    received.insert(received.end(), data.begin(), data.end());
    // Eight zero bytes serve as the acknowledgement, and the next header is read only after it.
    link.unit->send(std::vector<std::uint8_t>(8, 0));
  }
  link.finish();
  EXPECT_TRUE(written);
  EXPECT_EQ(received, std::vector<std::uint16_t>(source.begin() + 100, source.begin() + 1100));
  EXPECT_TRUE(link.f.logHas("Data successfully uploaded!"));
}

TEST(EthernetLink, WordsPastTheEndOfTheSourceGoOutAsZero) {
  const auto source = pattern(1000, 0);
  bool written = false;
  // Asks for 300 words from index 900 of a 1000-word source, where only 100 exist.
  RawLink link([&](EthernetLink& eth) { written = eth.EthWriteBlock(source, 0, 900, 0, 300); });
  const auto header = link.unit->readWords(4);
  EXPECT_EQ(header, (std::vector<std::uint16_t>{eth::kWriteBlock, 0, 300, 0}));
  const auto data = link.unit->readWords(300);
  link.unit->send(std::vector<std::uint8_t>(8, 0));
  link.finish();
  EXPECT_TRUE(written);
  std::vector<std::uint16_t> expected(source.begin() + 900, source.end());
  // The 200 words past the source's end are expected to arrive as zeros.
  expected.resize(300, 0);
  EXPECT_EQ(data, expected);
}

TEST(EthernetLink, TheDateAndTimeGoOutWithTheSecondPlusOneAndNoCarry) {
  // At 23:59:59 on the last day of the year, the seconds word becomes 60 while the minute, hour,
  // day, month and year stay as they are.
  platform::LocalDateTime lastSecond{2025, 12, 31, 23, 59, 59};
  EXPECT_EQ(dateTimePacket(lastSecond),
            (std::vector<std::uint16_t>{eth::kSendDateTime, 0, 0, 0, 23, 59, 60, 31, 12, 2025}));

  bool sent = false;
  RawLink link([&](EthernetLink& eth) { sent = eth.EthSendDateTime(); },
               [](EthernetFixture& f) { f.h.clock.local = {2024, 3, 5, 9, 7, 8}; });
  // After the command and three zero words come hour, minute, second plus one, day, month and
  // year. From 09:07:08 the unit gets 9, 7, 9.
  EXPECT_EQ(link.unit->readWords(10), (std::vector<std::uint16_t>{eth::kSendDateTime, 0, 0, 0, 9, 7, 9, 5, 3, 2024}));
  link.finish();
  EXPECT_TRUE(sent);
  // The log shows the clock's own time, 09:07:08, not the second that was sent.
  EXPECT_TRUE(link.f.logHas("05/03/2024"));
  EXPECT_TRUE(link.f.logHas("09:07:08"));
}

}  // namespace
}  // namespace kad
