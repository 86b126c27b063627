#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/tcp_server.h"
#include "window/window_services.h"

namespace kad {

// The Ethernet link: the PC listens and the unit connects; every packet is 16-bit words,
// high byte first.
namespace eth {
inline constexpr std::uint16_t kPort = 49999;
inline constexpr std::uint16_t kReadBlock = 0x9001;
inline constexpr std::uint16_t kWriteBlock = 0x9002;
inline constexpr std::uint16_t kRunLoaded = 0x9003;
inline constexpr std::uint16_t kSendVersion = 0x9005;
inline constexpr std::uint16_t kSendDateTime = 0x9007;
inline constexpr std::uint16_t kProgramVersion = 6;
// The unit's device-type word: the program's version refused, the two TP units.
inline constexpr std::uint16_t kVersionRefused = 0x1234;
inline constexpr std::uint16_t kDeviceTp = 836;
inline constexpr std::uint16_t kDeviceTpPlus = 837;
// At most this many words travel in one block packet.
inline constexpr std::size_t kMaxBlockWords = 720;
inline constexpr std::size_t kHeaderWords = 4;
inline constexpr std::size_t kAcknowledgeBytes = 8;
// How long the unit has to answer a packet before the connection is given up.
inline constexpr std::chrono::milliseconds kReplyTimeLimit{5000};
}  // namespace eth

// What the unit answers to the version packet.
struct IdentificationPacket {
  std::uint16_t protocolVersion = 0;  // word 1: UnitProtocolVersion of a TP
  std::uint16_t deviceType = 0;       // word 2
};

// Words as the wire carries them (high byte first), and back.
std::vector<std::uint8_t> wireBytes(std::span<const std::uint16_t> words);
// Adds the words to `bytes` as the wire carries them.
void appendWireBytes(std::vector<std::uint8_t>& bytes, std::span<const std::uint16_t> words);
std::vector<std::uint16_t> wireWords(std::span<const std::uint8_t> bytes);
// The date-and-time packet; the second goes out plus one, without carry (23:59:59 sends 60).
std::vector<std::uint16_t> dateTimePacket(const platform::LocalDateTime& now);

// The TCP server, the one unit connected to it and the packets they exchange. The connect
// button starts the server; the unit is taken on the listening thread, which then runs the
// accept handler (the identification). Block transfers run on that thread or the upload thread;
// the connection end may come from any thread and releases every wait at once.
class EthernetLink {
 public:
  explicit EthernetLink(WindowServices& services) : s_(services) {}
  EthernetLink(const EthernetLink&) = delete;
  EthernetLink& operator=(const EthernetLink&) = delete;
  ~EthernetLink() { stopListeningThread(); }

  // Tests listen on another port (0: any free one) and give the unit less time.
  void setPort(std::uint16_t port) { port_ = port; }
  void setReplyTimeLimit(std::chrono::milliseconds limit) { replyTimeLimit_ = limit; }
  std::chrono::milliseconds replyTimeLimit() const { return replyTimeLimit_; }
  // Run on the listening thread once a unit has connected (TcpServerAccept). Set once, before
  // the first server starts.
  void setAcceptHandler(std::function<void()> handler) { onAccept_ = std::move(handler); }

  // Starts listening and the thread that waits for the unit. False (with a log line) when the
  // port cannot be had.
  bool startServer();
  // The port listened on, once started.
  std::uint16_t listeningPort() const;
  // This PC's addresses a unit on its networks can be set to reach.
  std::vector<std::string> localAddresses() const { return platform::localNetworkAddresses(); }
  // Releases the listening thread's waits and waits for it to end; not from that thread.
  void stopListeningThread();

  // What the unit answered to the program's version, once the accept handler runs.
  IdentificationPacket identification() const;

  // `words` gets the `count` words read; when the read fails, what it holds is no reading.
  bool EthReadBlock(std::uint16_t address, std::size_t count, std::uint16_t page, std::vector<std::uint16_t>& words);
  bool EthWriteBlock(std::span<const std::uint16_t> words, std::uint16_t address, std::size_t offset,
                     std::uint16_t page, std::size_t count);
  bool EthRunLoaded(std::uint16_t loadAddress, std::uint16_t value);
  // The unit's 8-byte answer after it has programmed a bank.
  bool awaitAcknowledge();
  bool EthSendDateTime();

  // Raw bytes for the TP's package transfer, with the same reports as the packets. A wait
  // given its own limit (the unit working on its own) replaces the reply time limit.
  bool sendBytes(std::span<const std::uint8_t> bytes);
  bool receiveBytes(std::span<std::uint8_t> bytes, std::optional<std::chrono::milliseconds> limit = std::nullopt);

  // The Ethernet branch of the connection end.
  void CloseEthernet();

 private:
  enum class ReplyLength { Exact, AtLeast };
  std::shared_ptr<platform::TcpConnection> current() const;
  platform::Deadline replyDeadline(std::chrono::milliseconds limit) const;
  bool sendWords(std::span<const std::uint16_t> words);
  // Receives a whole reply; a reply short (or longer) at the limit is reported as incomplete.
  bool receiveReply(std::span<std::uint8_t> bytes, std::chrono::milliseconds limit, ReplyLength length);
  std::optional<IdentificationPacket> greetPeer(platform::TcpConnection& peer);
  void failTimeout();
  void failIncomplete();
  void failClosedByUnit();
  void listen(std::shared_ptr<platform::TcpServer> server);

  WindowServices& s_;
  std::uint16_t port_ = platform::portFromEnvironment("KAD_ETHERNET_PORT", eth::kPort);
  std::chrono::milliseconds replyTimeLimit_ = eth::kReplyTimeLimit;
  std::function<void()> onAccept_;

  // Guards the server, the connection, its address and identification, and the port: the main
  // thread starts and ends, the listening thread takes the unit, the workers read.
  mutable std::mutex mutex_;
  std::shared_ptr<platform::TcpServer> server_;
  std::shared_ptr<platform::TcpConnection> connection_;
  std::string remoteAddress_;
  IdentificationPacket identification_;
  std::uint16_t listeningPort_ = 0;
  std::thread listener_;  // started and joined on the main thread
};

}  // namespace kad
