#pragma once

#include "model/DigestSet.h"

#include <QByteArray>

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <string>
#include <vector>

// Digests of files computed by tools nobody here wrote, as lower-case hex in digest-set order.
using HexDigests = std::array<std::string, DIGEST_COUNT>;

// rhash --crc32 --md5 --sha1 --sha256 --sha512 --sha3-256 --sha3-512 --whirlpool, one process for all files.
std::map<QString, HexDigests> RhashDigests(const QStringList& files);
// Python's hashlib (and zlib.crc32); Whirlpool, which hashlib lacks here, stays empty.
std::map<QString, HexDigests> PythonDigests(const QStringList& files);

// Debian's own python3 (a shim earlier on PATH can be slow to start), else whatever PATH finds.
QString PythonProgram();

// Deterministic pseudo-random bytes.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);
void WriteFile(const QString& path, const std::vector<uint8_t>& bytes);
std::string Hex(const QByteArray& digest);
