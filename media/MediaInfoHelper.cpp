// MediaInfoLib's headers want UNICODE: this is the one file compiled with it.
#include "media/MediaInfoHelper.h"

#include "platform/DescriptorPassing.h"

#include <MediaInfo/MediaInfo.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/prctl.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using MediaInfoLib::MediaInfo;

struct Parameter {
    MediaInfoLib::stream_t kind;
    const char* stream;
    const wchar_t* name;
};

// Every parameter the bridge reads, by name.
const Parameter kParameters[] = {
    {MediaInfoLib::Stream_General, "General", L"Encoded_Application_CompanyName"},
    {MediaInfoLib::Stream_General, "General", L"Encoded_Application_Name"},
    {MediaInfoLib::Stream_General, "General", L"Encoded_Date"},
    {MediaInfoLib::Stream_General, "General", L"Title"},
    {MediaInfoLib::Stream_General, "General", L"Album"},
    {MediaInfoLib::Stream_General, "General", L"Track/Position"},
    {MediaInfoLib::Stream_General, "General", L"Performer"},
    {MediaInfoLib::Stream_General, "General", L"Genre"},
    {MediaInfoLib::Stream_General, "General", L"Comment"},
    {MediaInfoLib::Stream_General, "General", L"Copyright"},
    {MediaInfoLib::Stream_General, "General", L"Recorded_Date"},
    {MediaInfoLib::Stream_General, "General", L"Duration"},
    {MediaInfoLib::Stream_General, "General", L"VideoCount"},
    {MediaInfoLib::Stream_General, "General", L"ImageCount"},
    {MediaInfoLib::Stream_General, "General", L"AudioCount"},
    {MediaInfoLib::Stream_General, "General", L"Format"},
    {MediaInfoLib::Stream_Video, "Video", L"Format"},
    {MediaInfoLib::Stream_Video, "Video", L"Width"},
    {MediaInfoLib::Stream_Video, "Video", L"Height"},
    {MediaInfoLib::Stream_Video, "Video", L"BitDepth"},
    {MediaInfoLib::Stream_Video, "Video", L"FrameCount"},
    {MediaInfoLib::Stream_Video, "Video", L"FrameRate"},
    {MediaInfoLib::Stream_Video, "Video", L"BitRate"},
    {MediaInfoLib::Stream_Video, "Video", L"Duration"},
    {MediaInfoLib::Stream_Video, "Video", L"ChromaSubsampling"},
    {MediaInfoLib::Stream_Image, "Image", L"Format"},
    {MediaInfoLib::Stream_Image, "Image", L"Width"},
    {MediaInfoLib::Stream_Image, "Image", L"Height"},
    {MediaInfoLib::Stream_Image, "Image", L"BitDepth"},
    {MediaInfoLib::Stream_Image, "Image", L"ColorSpace"},
    {MediaInfoLib::Stream_Image, "Image", L"Resolution"},
    {MediaInfoLib::Stream_Audio, "Audio", L"Format/String"},
    {MediaInfoLib::Stream_Audio, "Audio", L"Format"},
    {MediaInfoLib::Stream_Audio, "Audio", L"SamplingRate"},
    {MediaInfoLib::Stream_Audio, "Audio", L"BitDepth"},
    {MediaInfoLib::Stream_Audio, "Audio", L"Channel(s)"},
    {MediaInfoLib::Stream_Audio, "Audio", L"BitRate"},
    {MediaInfoLib::Stream_Audio, "Audio", L"BitRate_Mode"},
    {MediaInfoLib::Stream_Audio, "Audio", L"Duration"},
};

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        AppendUtf8(out, 0xFFFD);
    }
}

// The value escaped for one line, in UTF-8.
std::string Escaped(const std::wstring& value) {
    std::string out;
    for (const wchar_t w : value) {
        const auto c = static_cast<char32_t>(w);
        if (c == U'\\')
            out += "\\\\";
        else if (c == U'\n')
            out += "\\n";
        else if (c == U'\r')
            out += "\\r";
        else
            AppendUtf8(out, c);
    }
    return out;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Test builds of the suite mark files whose first bytes ask the helper to fail in one of three ways.
void ApplyFaultSwitch(int fd) {
    const char* on = std::getenv("AMBRELON_MEDIAINFO_FAULTS");
    if (on == nullptr || std::strcmp(on, "1") != 0)
        return;
    char head[16] = {};
    if (pread(fd, head, sizeof head - 1, 0) <= 0)
        return;
    if (std::strncmp(head, "AMFAULT-CRASH", 13) == 0)
        std::abort();
    if (std::strncmp(head, "AMFAULT-HANG", 12) == 0)
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    if (std::strncmp(head, "AMFAULT-ALLOC", 13) == 0) {
        std::vector<char> huge(kMediaInfoHelperMemoryLimit * 2, 'x');
        WriteAll(STDERR_FILENO, std::string(huge.data(), 1));
    }
}

void LimitProcessorTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const rlim_t used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
    rlimit cpu{};
    getrlimit(RLIMIT_CPU, &cpu);
    cpu.rlim_cur = used + kMediaInfoHelperCpuSecondsPerFile;
    if (cpu.rlim_max != RLIM_INFINITY && cpu.rlim_cur > cpu.rlim_max)
        cpu.rlim_cur = cpu.rlim_max;
    setrlimit(RLIMIT_CPU, &cpu);
}

std::string Describe(int fd) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return "END\n";
    ApplyFaultSwitch(fd);
    LimitProcessorTime();
    MediaInfo info;
    const auto size = static_cast<ZenLib::int64u>(st.st_size);
    info.Open_Buffer_Init(size, 0);
    std::vector<ZenLib::int8u> buffer(64 * 1024);
    ZenLib::int64u offset = 0;
    while (offset < size) {
        const ssize_t n = pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n <= 0)
            break;
        const size_t status = info.Open_Buffer_Continue(buffer.data(), static_cast<size_t>(n));
        if (status & 0x08) // finalised: nothing more wanted
            break;
        const ZenLib::int64u next = info.Open_Buffer_Continue_GoTo_Get();
        if (next != static_cast<ZenLib::int64u>(-1)) {
            offset = next;
            info.Open_Buffer_Init(size, offset);
        } else {
            offset += static_cast<ZenLib::int64u>(n);
        }
    }
    info.Open_Buffer_Finalize();
    std::string answer;
    for (const Parameter& p : kParameters) {
        const std::wstring value =
            info.Get(p.kind, 0, p.name, MediaInfoLib::Info_Text, MediaInfoLib::Info_Name);
        if (value.empty())
            continue;
        answer += p.stream;
        answer += '.';
        answer += Escaped(p.name);
        answer += '=';
        answer += Escaped(value);
        answer += '\n';
    }
    info.Close();
    return answer + "END\n";
}

} // namespace

int RunMediaInfoHelper(int socket) {
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the program that asks
    rlimit memory{kMediaInfoHelperMemoryLimit, kMediaInfoHelperMemoryLimit};
    setrlimit(RLIMIT_AS, &memory);
    MediaInfo::Option_Static(L"Internet", L"No");
    for (;;) {
        const int fd = ReceiveDescriptor(socket);
        if (fd == -1)
            return 0;
        const std::string answer = Describe(fd);
        if (fd >= 0)
            close(fd);
        if (!WriteAll(socket, answer))
            return 1;
    }
}

extern "C" __attribute__((visibility("default"))) int AmRunMediaInfoHelper(int socket) {
    static_assert(std::is_same_v<decltype(&AmRunMediaInfoHelper), MediaInfoHelperEntry>);
    return RunMediaInfoHelper(socket);
}
