#include "engine/scan/PreparePath.h"

#include "engine/scan/MorNetFind.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

int CheckPath(const QString& path) {
    const std::string bytes = EncodeFileName(path);
    if (bytes.size() < PATH_MAX) {
        struct statx sx {};
        return statx(AT_FDCWD, bytes.c_str(), 0, STATX_TYPE, &sx) == 0 ? 0 : errno;
    }
    const int fd = OpenLongPath(bytes, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

} // namespace

int PreparePathThreadProc(const QString& path) {
    if (CMorNetFind::IsNetworkKey(path)) {
        CMorNetFind find;
        return find.FindNetFile(path) ? 0 : ENOENT;
    }
    if (!IsAbsolutePath(path))
        return ENOENT;
    const int result = CheckPath(path);
    if (result == ENOTDIR || result == ENAMETOOLONG)
        return CheckPath(ParentPath(path)); // a file name or an over-long last part: its folder
    return result;
}

int RunWithWatchdog(std::function<int()> work, int timeoutMs) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        int result = 0;
    };
    auto shared = std::make_shared<Shared>();
    try {
        std::thread worker([shared, work = std::move(work)] {
            const int result = work();
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->result = result;
            shared->finished = true;
            shared->done.notify_all();
        });
        worker.detach();
    } catch (const std::system_error& e) {
        return e.code().value() ? e.code().value() : EAGAIN;
    }
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return shared->finished; }))
        return kPreparePathTimedOut; // the thread keeps its own state and ends on its own
    return shared->result;
}
