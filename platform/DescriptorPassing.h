#pragma once

// Hands an open file descriptor to another process over a Unix socket, with a one-byte message.

// True when the byte and the descriptor were sent (never raises SIGPIPE).
bool SendDescriptor(int socket, int fd);
// Waits for the next message: the descriptor it carries (close-on-exec), -2 for a message without one,
// -1 when the socket closed or failed.
int ReceiveDescriptor(int socket);
