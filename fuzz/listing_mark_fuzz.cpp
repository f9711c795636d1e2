// End-of-file listing mark: whether the input carries a mark; the input followed by each mark, as a writer
// ends a file with it (line breaks CR LF, one byte per character), always does. The input is a file on a
// ramfs, a file system that keeps no user extended attributes, where the marks at the end are what counts.
#include "platform/ListingMark.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

int g_file = -1;

// The input file on a ramfs mounted in a temporary folder and at once detached: the open file keeps it,
// and it goes with the process however the process ends.
int OpenFileOnRamfs() {
    char folder[] = "/tmp/listing-mark-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return -1;
    int file = -1;
    if (mount("ramfs", folder, "ramfs", 0, nullptr) == 0) {
        const int root = open(folder, O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        if (root >= 0) {
            file = openat(root, "input", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            close(root);
        }
        umount2(folder, MNT_DETACH);
    }
    rmdir(folder);
    return file;
}

bool Write(const QByteArray& bytes) {
    return ftruncate(g_file, 0) == 0 &&
           pwrite(g_file, bytes.constData(), static_cast<size_t>(bytes.size()), 0) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_file = OpenFileOnRamfs();
    if (g_file < 0) {
        std::fprintf(stderr, "listing_mark_fuzz: cannot mount a ramfs (run as root)\n");
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!Write(input))
        return 0;
    IsMarkedListing(g_file);
    for (const ListingMarkForm form : {ListingMarkForm::Comment, ListingMarkForm::ArchiveComment,
                                       ListingMarkForm::Blanks, ListingMarkForm::QuotedBlanks}) {
        const QByteArray mark =
            ListingMarkText(form).replace(QLatin1Char('\n'), QLatin1String("\r\n")).toLatin1();
        if (Write(input + mark) && !IsMarkedListing(g_file))
            __builtin_trap();
    }
    return 0;
}
