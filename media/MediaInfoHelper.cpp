// MediaInfoLib's headers want UNICODE: this is the one file compiled with it.
#include "media/MediaInfoHelper.h"

#include "platform/DescriptorPassing.h"

#include <MediaInfo/MediaInfo.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/prctl.h>

#include <algorithm>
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

// One requested parameter: kind selects the stream for MediaInfo::Get, stream is the text prefix
// written in the answer line, and name is both the parameter asked for and the key suffix, so the
// bridge sees keys like "Video.Width".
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

// Encodes one code point as UTF-8; wchar_t is 32 bits on Linux, so each element is a whole code
// point. Surrogates and values past U+10FFFF become U+FFFD. Example: U+00E9 takes the two-byte
// branch, 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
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
    // A backslash is doubled before any other escape, so the reader's single left-to-right pass
    // can tell "\n" as an escape from a backslash followed by 'n'. Escaping CR and LF keeps every
    // value on the one line the reader splits on.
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

// Test builds of the suite mark files whose first bytes ask the helper to fail in one of three ways.
void ApplyFaultSwitch(int fd) {
    // Acts only when the variable is exactly "1", so ordinary runs never read the file's first
    // bytes here.
    const char* on = std::getenv("AMBRELON_MEDIAINFO_FAULTS");
    if (on == nullptr || std::strcmp(on, "1") != 0)
        return;
    // Reading at most 15 bytes into a zeroed array of 16 keeps head terminated; pread leaves the
    // descriptor's offset at 0 for MediaInfoLib.
    char head[16] = {};
    if (pread(fd, head, sizeof head - 1, 0) <= 0)
        return;
    if (std::strncmp(head, "AMFAULT-CRASH", 13) == 0)
        std::abort();
    // Sleeping forever, without using processor time, leaves the caller's wall-clock limit as the
    // only way out.
    if (std::strncmp(head, "AMFAULT-HANG", 12) == 0)
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    // Twice the address-space limit cannot be mapped, so std::vector throws std::bad_alloc, and
    // nothing here catches it.
    if (std::strncmp(head, "AMFAULT-ALLOC", 13) == 0) {
        std::vector<char> huge(kMediaInfoHelperMemoryLimit * 2, 'x');
        // Touched, so that the allocation is made.
        if (write(STDERR_FILENO, huge.data(), 1) < 0)
            return;
    }
}

// RLIMIT_CPU counts the whole process's time, so each file gets the seconds used so far plus its
// own budget. Example: 12 s used gives a soft limit of 42 s, lowered to the hard limit when that
// is smaller. Passing the soft limit raises SIGXCPU, whose default action ends the helper.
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

// A name for MediaInfoLib to open the descriptor by. MediaInfoLib tries the format that a name's
// extension stands for before all others, so the link the program asked for, which keeps the file's
// extension, is made: in its folder, which becomes the working folder, so that the name MediaInfoLib
// converts is plain ASCII. Removed by the destructor. Without it, the descriptor's own path.
class DescriptorName {
public:
    // The default name, /proc/self/fd/N, opens the same file as the descriptor. An empty link or
    // one directly under "/" keeps that name.
    DescriptorName(int fd, const std::string& link) : m_name("/proc/self/fd/" + std::to_string(fd)) {
        const size_t slash = link.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return;
        const std::string folder = link.substr(0, slash);
        const std::string name = link.substr(slash + 1);
        // At most 32 ASCII letters, digits, '.', '-' or '_', which keeps the byte-by-byte widening
        // in Wide exact. A leading dot is refused as well.
        const bool plain =
            !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
            });
        if (!plain || name[0] == '.' || chdir(folder.c_str()) != 0)
            return;
        // Removes a link of the same name so that symlink does not fail with EEXIST.
        unlink(name.c_str()); // left by a helper that was ended while it read
        if (symlink(m_name.c_str(), name.c_str()) != 0)
            return;
        m_name = name;
        m_linked = true;
    }
    // Unlinks by the relative name, which relies on the working folder still being the one chdir
    // chose.
    ~DescriptorName() {
        if (m_linked)
            unlink(m_name.c_str());
    }
    DescriptorName(const DescriptorName&) = delete;
    DescriptorName& operator=(const DescriptorName&) = delete;

    // Widens each byte to one wchar_t, which is exact only for the ASCII names the constructor
    // allows.
    std::wstring Wide() const { return std::wstring(m_name.begin(), m_name.end()); }

private:
    std::string m_name;
    bool m_linked = false;
};

// Opening the file again by a name reads it without O_NOATIME: its access time is put back.
void PutAccessTimeBack(int fd, const timespec& atime) {
    // Only an access time that actually moved is written back; UTIME_OMIT leaves the modification
    // time alone.
    struct stat st {};
    if (fstat(fd, &st) != 0 || (st.st_atim.tv_sec == atime.tv_sec && st.st_atim.tv_nsec == atime.tv_nsec))
        return;
    const timespec times[2] = {atime, {0, UTIME_OMIT}};
    futimens(fd, times);
}

// For a bad descriptor or a file that is not regular the answer is a bare "END", which the reader
// takes as a successful answer without values. The inner block ends the MediaInfo object and
// removes the link before the access time is restored, so a read during closing cannot move it
// again.
std::string Describe(int fd, const std::string& link) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return "END\n";
    ApplyFaultSwitch(fd);
    LimitProcessorTime();
    std::string answer;
    {
        const DescriptorName name(fd, link);
        MediaInfo info;
        info.Open(name.Wide());
        // Stream index 0 asks only for the first stream of each kind. Empty values are left out,
        // so an answer line looks like "Video.Width=1920".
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
    }
    PutAccessTimeBack(fd, st.st_atim);
    return answer + "END\n";
}

} // namespace

// The address-space limit and the network option are set once and hold for every file this process
// handles.
int RunMediaInfoHelper(int socket) {
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the program that asks
    rlimit memory{kMediaInfoHelperMemoryLimit, kMediaInfoHelperMemoryLimit};
    setrlimit(RLIMIT_AS, &memory);
    MediaInfo::Option_Static(L"Internet", L"No");
    for (;;) {
        std::string link;
        // -1 means the socket closed and ends the helper with status 0. Any other negative value
        // still gets a bare "END", so the caller's read is answered.
        const int fd = ReceiveDescriptor(socket, &link);
        if (fd == -1)
            return 0;
        const std::string answer = Describe(fd, link);
        if (fd >= 0)
            close(fd);
        // A failed send means the program is gone or out of step, so the helper exits with 1.
        if (!SendAll(socket, answer.data(), answer.size()))
            return 1;
    }
}

// The exported C entry point looked up in the helper module; the static_assert keeps its type
// identical to the pointer type the loader casts to.
extern "C" __attribute__((visibility("default"))) int AmRunMediaInfoHelper(int socket) {
    static_assert(std::is_same_v<decltype(&AmRunMediaInfoHelper), MediaInfoHelperEntry>);
    return RunMediaInfoHelper(socket);
}
