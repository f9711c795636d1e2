#include "platform/ListingMark.h"

#include <QByteArray>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr char kMarkValue[] = "1";
// The bits of the blank line, from the highest: a tab for 1, a space for 0.
constexpr uint32_t kBlankBits = 0x416D6272;
// Bytes read from the end of a file, more than the longest mark takes in UTF-16.
constexpr off_t kTailBytes = 128;

// The mark as it ends a file written in one byte per ASCII character, or in UTF-16LE.
QByteArray MarkBytes(ListingMarkForm form, bool utf16) {
    QString text = ListingMarkText(form);
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (!utf16)
        return text.toLatin1();
    QByteArray bytes;
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

QByteArray Tail(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const off_t start = st.st_size > kTailBytes ? st.st_size - kTailBytes : 0;
    QByteArray tail(static_cast<qsizetype>(st.st_size - start), '\0');
    qsizetype got = 0;
    while (got < tail.size()) {
        const ssize_t n = pread(fd, tail.data() + got, static_cast<size_t>(tail.size() - got), start + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    tail.truncate(got);
    return tail;
}

} // namespace

const char* ListingMarkAttribute() {
    return "user.ambrelon.listing";
}

bool MarkAsListing(int fd) {
    return fsetxattr(fd, ListingMarkAttribute(), kMarkValue, sizeof kMarkValue - 1, 0) == 0;
}

QString ListingMarkText(ListingMarkForm form) {
    switch (form) {
    case ListingMarkForm::Comment:
        return QStringLiteral("<!-- Listing written by Ambrelon -->\n");
    case ListingMarkForm::ArchiveComment:
        return QStringLiteral("Listing written by Ambrelon");
    case ListingMarkForm::Blanks:
    case ListingMarkForm::QuotedBlanks:
        break;
    }
    QString blanks;
    for (int bit = 31; bit >= 0; --bit)
        blanks += (kBlankBits >> bit) & 1 ? QLatin1Char('\t') : QLatin1Char(' ');
    if (form == ListingMarkForm::QuotedBlanks)
        blanks = QLatin1Char('"') + blanks + QLatin1Char('"');
    return blanks + QLatin1Char('\n');
}

bool IsMarkedListing(int fd) {
    char value[8];
    // ERANGE: the attribute is there, with a longer value.
    if (fgetxattr(fd, ListingMarkAttribute(), value, sizeof value) >= 0 || errno == ERANGE)
        return true;
    if (errno != ENOTSUP)
        return false; // the file system keeps attributes (ENODATA), or cannot tell
    const QByteArray tail = Tail(fd);
    for (const ListingMarkForm form : {ListingMarkForm::Comment, ListingMarkForm::ArchiveComment,
                                       ListingMarkForm::Blanks, ListingMarkForm::QuotedBlanks})
        for (const bool utf16 : {false, true})
            if (tail.endsWith(MarkBytes(form, utf16)))
                return true;
    return false;
}
