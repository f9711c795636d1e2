#pragma once

#include <cstddef>
#include <string>

// Hands an open file descriptor to another process over a Unix stream socket, in one message with a
// short text: two bytes of length (little-endian), then the text.

inline constexpr size_t kMaxDescriptorText = 4096;

// True when the message and the descriptor were sent (never raises SIGPIPE); false for a text longer
// than kMaxDescriptorText.
bool SendDescriptor(int socket, int fd, const std::string& text = std::string());
// Sends every byte over a socket, retrying short and interrupted sends (never raises SIGPIPE).
bool SendAll(int socket, const char* data, size_t size);
// Waits for the next message: the descriptor it carries (close-on-exec), -2 for a message without one,
// -1 when the socket closed or failed or the message is malformed. text, when given, receives the text.
int ReceiveDescriptor(int socket, std::string* text = nullptr);
