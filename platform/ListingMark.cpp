#include "platform/ListingMark.h"

#include <sys/xattr.h>

namespace {

constexpr char kMarkValue[] = "1";

} // namespace

const char* ListingMarkAttribute() {
    return "user.ambrelon.listing";
}

bool MarkAsListing(int fd) {
    return fsetxattr(fd, ListingMarkAttribute(), kMarkValue, sizeof kMarkValue - 1, 0) == 0;
}

bool IsMarkedListing(int fd) {
    char value[8];
    return fgetxattr(fd, ListingMarkAttribute(), value, sizeof value) >= 0;
}
