/*
 * Sends and receives one open descriptor together with a length-prefixed text over a Unix socket.
 * The descriptor rides as SCM_RIGHTS ancillary data on the message's first bytes, and any
 * remaining bytes are sent or received with plain retry loops that repeat on EINTR.
 */
#include "platform/DescriptorPassing.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kLengthBytes = 2;

// A message header over one buffer, with room for one descriptor.
struct Message {
    iovec io;
    // The control buffer is aligned for cmsghdr and sized by CMSG_SPACE for exactly one int.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};

    Message(void* data, size_t size) : io{data, size} {
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
    }
};

// Receives exactly count bytes (after the first ones, which carried the descriptor).
bool ReceiveAll(int socket, char* data, size_t count) {
    while (count > 0) {
        const ssize_t n = recv(socket, data, count, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool SendDescriptor(int socket, int fd, const std::string& text) {
    if (text.size() > kMaxDescriptorText)
        return false;
    std::string message(kLengthBytes, '\0');
    // The length is stored low byte first. For example, 300 bytes is stored as 0x2C then 0x01, and
    // kMaxDescriptorText (4096) fits in these two bytes.
    message[0] = static_cast<char>(text.size() & 0xFF);
    message[1] = static_cast<char>(text.size() >> 8);
    message += text;
    Message m(message.data(), message.size());
    cmsghdr* c = CMSG_FIRSTHDR(&m.header);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    ssize_t sent;
    do {
        sent = sendmsg(socket, &m.header, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // A send of zero bytes counts as failure, just like an error.
    if (sent <= 0)
        return false;
    // The descriptor went with the first bytes; the rest of a message cut short follows plainly.
    const size_t done = static_cast<size_t>(sent);
    return SendAll(socket, message.data() + done, message.size() - done);
}

bool SendAll(int socket, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = send(socket, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int ReceiveDescriptor(int socket, std::string* text) {
    // The length alone first, so that nothing after this message is taken from the socket.
    unsigned char length[kLengthBytes] = {};
    Message m(length, kLengthBytes);
    ssize_t n;
    do {
        n = recvmsg(socket, &m.header, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return -1;
    // -2 remains when no SCM_RIGHTS block arrived, which is how a message without a descriptor is
    // reported.
    int fd = -2;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m.header); c; c = CMSG_NXTHDR(&m.header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
            break;
        }
    }
    // Every failure after this point closes a descriptor already received, so it cannot leak.
    const auto fail = [fd] {
        if (fd >= 0)
            close(fd);
        return -1;
    };
    // recvmsg may return just one byte, and the second length byte is then read plainly.
    if (n < static_cast<ssize_t>(kLengthBytes) &&
        !ReceiveAll(socket, reinterpret_cast<char*>(length) + n, kLengthBytes - static_cast<size_t>(n)))
        return fail();
    const size_t size = length[0] | static_cast<size_t>(length[1]) << 8;
    if (size > kMaxDescriptorText)
        return fail();
    std::string received(size, '\0');
    if (!ReceiveAll(socket, received.data(), size))
        return fail();
    if (text)
        *text = std::move(received);
    return fd;
}
