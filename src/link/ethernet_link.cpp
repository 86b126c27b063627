// The Ethernet link: the TCP server, the unit that connects to it and the word packets.
#include "link/ethernet_link.h"
#include "core/text_util.h"

#include <algorithm>
#include <cstdio>

namespace kad {

namespace {

using platform::TransferStatus;

std::string twoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// Each word still holds its two bytes as they came, high byte first.
void wordsFromWireInPlace(std::span<std::uint16_t> words) {
  for (std::uint16_t& word : words) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&word);
    word = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
  }
}

}  // namespace

// An indexed loop rather than a push per byte: a page set is over a megabyte of words.
void appendWireBytes(std::vector<std::uint8_t>& bytes, std::span<const std::uint16_t> words) {
  const std::size_t start = bytes.size();
  bytes.resize(start + 2 * words.size());
  std::uint8_t* out = bytes.data() + start;
  for (std::size_t i = 0; i < words.size(); ++i) {
    out[2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
    out[2 * i + 1] = static_cast<std::uint8_t>(words[i] & 0xFF);
  }
}

std::vector<std::uint8_t> wireBytes(std::span<const std::uint16_t> words) {
  std::vector<std::uint8_t> bytes;
  appendWireBytes(bytes, words);
  return bytes;
}

std::vector<std::uint16_t> wireWords(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint16_t> words(bytes.size() / 2);
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  }
  return words;
}

std::vector<std::uint16_t> dateTimePacket(const platform::LocalDateTime& now) {
  const auto word = [](int value) { return static_cast<std::uint16_t>(value); };
  return {eth::kSendDateTime, 0, 0, 0, word(now.hour), word(now.minute), word(now.second + 1),
          word(now.day), word(now.month), word(now.year)};
}

// ---- the server ------------------------------------------------------------------------------

bool EthernetLink::startServer() {
  stopListeningThread();
  auto server = std::make_shared<platform::TcpServer>();
  std::string error;
  if (!server->listen(port_, error)) {
    s_.connection.result.fail(FailureReason::PortNotOpened, "TCP " + std::to_string(port_) + ": " + error);
    s_.log.appendFailure("TCP " + std::to_string(port_) + ": " + error);
    if (server->portInUse()) {
      std::string line = s_.text(TextId::MsgEthPortInUse);
      replaceAll(line, "{port}", std::to_string(port_));
      s_.log.appendFailure(line);
    }
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    server_ = server;
    connection_.reset();
    remoteAddress_.clear();
    listeningPort_ = server->port();
  }
  listener_ = std::thread([this, server] { listen(server); });
  return true;
}

std::uint16_t EthernetLink::listeningPort() const {
  std::lock_guard lock(mutex_);
  return listeningPort_;
}

// Any program on the network may reach the port first: a peer that does not identify itself
// within the reply limit is let go, and the server waits for the next one, until a unit
// answers or the connection ends.
void EthernetLink::listen(std::shared_ptr<platform::TcpServer> server) {
  while (auto accepted = std::shared_ptr<platform::TcpConnection>(server->acceptNext())) {
    {
      std::lock_guard lock(mutex_);
      connection_ = accepted;
      remoteAddress_ = accepted->remoteAddress();
    }
    if (const auto identification = greetPeer(*accepted)) {
      server->stopListening();  // one unit at a time: a later one is refused
      {
        std::lock_guard lock(mutex_);
        identification_ = *identification;
      }
      if (onAccept_) onAccept_();
      return;
    }
    if (s_.connection.closed()) break;
    s_.log.append(s_.text(TextId::MsgIpPrefix) + accepted->remoteAddress() + s_.text(TextId::MsgDisconnectedSuffix));
    std::lock_guard lock(mutex_);
    connection_.reset();  // the last holder closes it
  }
  server->stopListening();
}

void EthernetLink::stopListeningThread() {
  {
    std::lock_guard lock(mutex_);
    if (server_) server_->release();
    if (connection_) connection_->release();
  }
  if (listener_.joinable()) listener_.join();
}

std::shared_ptr<platform::TcpConnection> EthernetLink::current() const {
  std::lock_guard lock(mutex_);
  return connection_;
}

// Socket waits run on the real clock: the unit is on a real connection, also in the tests,
// which shorten the limit instead.
platform::Deadline EthernetLink::replyDeadline(std::chrono::milliseconds limit) const {
  return std::chrono::steady_clock::now() + limit;
}

// ---- sending and receiving -------------------------------------------------------------------

void EthernetLink::failTimeout() { s_.failConnection(FailureReason::ConnectionLost, s_.text(TextId::MsgTimeout)); }

void EthernetLink::failIncomplete() {
  s_.failConnection(FailureReason::ConnectionLost, s_.text(TextId::MsgEthIncomplete));
}

// Once an upload has begun the operator is told which pages the unit holds from it.
void EthernetLink::failClosedByUnit() {
  std::string message = s_.text(TextId::MsgEthUnitClosed);
  if (const auto pages = s_.connection.result.pagesWrittenIfUploading()) {
    std::string list;
    for (const int page : *pages) list += (list.empty() ? "" : ", ") + std::to_string(page);
    std::string held = s_.text(TextId::TxtEthPagesHeld);
    replaceAll(held, "{pages}", list.empty() ? s_.text(TextId::TxtEthNoPages) : list);
    message += "\n" + held;
  }
  s_.failConnection(FailureReason::UnitClosedConnection, message);
}

bool EthernetLink::sendBytes(std::span<const std::uint8_t> bytes) {
  const auto connection = current();
  if (!connection || s_.connection.closed()) return false;
  const auto sent = connection->send(bytes, replyDeadline(replyTimeLimit_));
  switch (sent.status) {
    case TransferStatus::Complete: return true;
    case TransferStatus::Released: return false;
    case TransferStatus::TimedOut: failTimeout(); return false;
    case TransferStatus::Closed: failClosedByUnit(); return false;
  }
  return false;
}

bool EthernetLink::sendWords(std::span<const std::uint16_t> words) { return sendBytes(wireBytes(words)); }

bool EthernetLink::receiveReply(std::span<std::uint8_t> bytes, std::chrono::milliseconds limit, ReplyLength length) {
  const auto connection = current();
  if (!connection || s_.connection.closed()) return false;
  const auto received = connection->receive(bytes, replyDeadline(limit));
  switch (received.status) {
    case TransferStatus::Complete:
      // Bytes beyond the reply make it the wrong length, as a short one is.
      if (length == ReplyLength::Exact && connection->moreWaiting()) {
        failIncomplete();
        return false;
      }
      return true;
    case TransferStatus::Released: return false;
    case TransferStatus::Closed: failClosedByUnit(); return false;
    case TransferStatus::TimedOut:
      if (received.bytes == 0) {
        failTimeout();
      } else {
        failIncomplete();
      }
      return false;
  }
  return false;
}

bool EthernetLink::receiveBytes(std::span<std::uint8_t> bytes, std::optional<std::chrono::milliseconds> limit) {
  return receiveReply(bytes, limit.value_or(replyTimeLimit_), ReplyLength::AtLeast);
}

// ---- identification --------------------------------------------------------------------------

// The program's version out and the peer's identification back, both within the reply limit;
// a peer that fails either is no unit, and nothing is reported for it beyond the log.
std::optional<IdentificationPacket> EthernetLink::greetPeer(platform::TcpConnection& peer) {
  s_.log.append(s_.text(TextId::MsgIpPrefix) + peer.remoteAddress() + s_.text(TextId::MsgHasConnected));
  s_.log.append(s_.text(TextId::MsgSendingVersion));
  const std::uint16_t packet[] = {eth::kSendVersion, 0, 0, 0, eth::kProgramVersion};
  const auto deadline = replyDeadline(replyTimeLimit_);
  if (peer.send(wireBytes(packet), deadline).status != TransferStatus::Complete) return std::nullopt;
  std::uint8_t reply[8];
  if (peer.receive(reply, deadline).status != TransferStatus::Complete) return std::nullopt;
  const auto words = wireWords(reply);
  return IdentificationPacket{words[1], words[2]};
}

IdentificationPacket EthernetLink::identification() const {
  std::lock_guard lock(mutex_);
  return identification_;
}

// ---- blocks ----------------------------------------------------------------------------------

bool EthernetLink::EthReadBlock(std::uint16_t address, std::size_t count, std::uint16_t page,
                                std::vector<std::uint16_t>& words) {
  if (s_.connection.closed()) return false;
  s_.log.append(s_.text(TextId::MsgReadingFlash));
  const int chunks = static_cast<int>(count / eth::kMaxBlockWords + 1);
  s_.progress.setCurrent(0, chunks);
  // The replies land in the words' own memory, which a read-back reuses from half to half.
  words.resize(count);
  const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(words.data()), 2 * count);
  for (std::size_t done = 0; done < count;) {
    if (s_.connection.closed()) return false;
    const std::size_t chunk = std::min(eth::kMaxBlockWords, count - done);
    const std::uint16_t header[] = {eth::kReadBlock, static_cast<std::uint16_t>(address + done),
                                    static_cast<std::uint16_t>(chunk), page};
    if (!sendWords(header)) return false;
    if (!receiveReply(bytes.subspan(2 * done, 2 * chunk), replyTimeLimit_, ReplyLength::Exact)) return false;
    done += chunk;
    s_.progress.stepCurrent();
  }
  wordsFromWireInPlace(words);
  s_.progress.setCurrent(chunks, chunks);
  s_.log.append(s_.text(TextId::MsgFlashRead));
  return true;
}

bool EthernetLink::EthWriteBlock(std::span<const std::uint16_t> words, std::uint16_t address, std::size_t offset,
                                 std::uint16_t page, std::size_t count) {
  if (s_.connection.closed()) return false;
  s_.log.append(s_.text(TextId::MsgRamWriteStart));
  const int chunks = static_cast<int>(count / eth::kMaxBlockWords + 1);
  s_.progress.setCurrent(0, chunks);
  std::vector<std::uint8_t> packet;  // one buffer for every chunk of the block
  packet.reserve(2 * (eth::kHeaderWords + eth::kMaxBlockWords));
  for (std::size_t done = 0; done < count;) {
    if (s_.connection.closed()) return false;
    const std::size_t chunk = std::min(eth::kMaxBlockWords, count - done);
    const std::uint16_t header[] = {eth::kWriteBlock, static_cast<std::uint16_t>(address + done),
                                    static_cast<std::uint16_t>(chunk), page};
    packet.clear();
    appendWireBytes(packet, header);
    // Words past the end of the source go out as zero rather than read outside it.
    const std::size_t first = std::min(offset + done, words.size());
    const std::size_t available = std::min(chunk, words.size() - first);
    appendWireBytes(packet, words.subspan(first, available));
    packet.resize(packet.size() + 2 * (chunk - available), 0);
    if (!sendBytes(packet) || !awaitAcknowledge()) return false;
    done += chunk;
    s_.progress.stepCurrent();
  }
  s_.progress.setCurrent(chunks, chunks);
  s_.log.append(s_.text(TextId::MsgDataUploaded));
  return true;
}

bool EthernetLink::EthRunLoaded(std::uint16_t loadAddress, std::uint16_t value) {
  const std::uint16_t header[] = {eth::kRunLoaded, loadAddress, 0, value};
  return sendWords(header);
}

bool EthernetLink::awaitAcknowledge() {
  std::uint8_t reply[eth::kAcknowledgeBytes];
  return receiveReply(reply, replyTimeLimit_, ReplyLength::AtLeast);
}

bool EthernetLink::EthSendDateTime() {
  const platform::LocalDateTime now = s_.clock.localNow();
  s_.log.append(s_.text(TextId::MsgSyncingDateTime));
  s_.log.append(twoDigits(now.day) + "/" + twoDigits(now.month) + "/" + std::to_string(now.year));
  s_.log.append(twoDigits(now.hour) + ":" + twoDigits(now.minute) + ":" + twoDigits(now.second));
  if (!sendWords(dateTimePacket(now))) return false;
  s_.log.append(s_.text(TextId::MsgOkSuffix));
  return true;
}

// ---- the connection end ----------------------------------------------------------------------

void EthernetLink::CloseEthernet() {
  std::string address;
  {
    std::lock_guard lock(mutex_);
    address = remoteAddress_;
    if (server_) server_->release();
    if (connection_) connection_->release();
  }
  s_.log.append(s_.text(TextId::MsgEthClosed));
  s_.log.append(s_.text(TextId::MsgIpPrefix) + address + s_.text(TextId::MsgDisconnectedSuffix));
}

}  // namespace kad
