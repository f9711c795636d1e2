/*
 * Builds hostile name trees, walks them into TreeEntry lists and checks listing pages from
 * outside. An embedded Python html.parser script turns pages into JSON rows. Headless Chromium
 * dumps a page's DOM after its scripts ran, optionally with a probe script inserted first. Names
 * pass between QString and bytes through EncodeFileName and DecodeFileName, so names that are not
 * UTF-8 survive the walk. PathHex gives the same hex byte form that the parser's "resolved" field
 * holds for links.
 */
#include "tests/support/html_page_helpers.h"

#include "platform/FileNameCodec.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void MakeFile(const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
}

// Pre-order: the folder itself, then its files sorted, then each subfolder recursively. Files
// share their folder's level, and subfolders get level + 1. Ids run from nextId in output order.
// For example, root with b.txt, a.txt and folder s gives root 1, a.txt 2, b.txt 3, s 4.
void Walk(const std::string& dir, const QString& parent, uint32_t level, int64_t& nextId,
          std::vector<TreeEntry>& out) {
    TreeEntry self;
    self.folder = true;
    self.path = DecodeFileName(dir);
    const qsizetype slash = self.path.lastIndexOf(QLatin1Char('/'));
    // Only the root derives its parent from its own path, the part before the last slash ("/tmp/x"
    // gives "/tmp"); deeper folders take the parent passed in.
    self.parent = level == 0 ? self.path.left(slash) : parent;
    self.name = self.path.mid(slash + 1);
    self.id = nextId++;
    self.level = level;
    out.push_back(self);

    std::vector<std::string> files, folders;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st {};
            // lstat does not follow links, so a link to a folder is listed as a file and a link
            // cycle cannot recurse; entries lstat fails on are dropped.
            if (::lstat((dir + "/" + name).c_str(), &st) != 0)
                continue;
            (S_ISDIR(st.st_mode) ? folders : files).push_back(name);
        }
        ::closedir(d);
    }
    // std::string compares like memcmp, so the order is by raw bytes, not by decoded name.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : files) {
        struct stat st {};
        ::lstat((dir + "/" + name).c_str(), &st);
        // The second lstat's result is unchecked; st starts zeroed, so a failure leaves size 0,
        // and a link's size is that of the link itself.
        TreeEntry f;
        f.path = DecodeFileName(dir + "/" + name);
        f.parent = self.path;
        f.name = DecodeFileName(name);
        f.id = nextId++;
        f.level = level;
        f.size = static_cast<uint64_t>(st.st_size);
        out.push_back(f);
    }
    for (const std::string& name : folders)
        Walk(dir + "/" + name, self.path, level + 1, nextId, out);
}

} // namespace

void MakeHostileTree(const QString& root) {
    const std::string r = EncodeFileName(root);
    // Folders come first and parents before children, since each mkdir creates only one level.
    for (const char* d : {"/sub dir", "/sub dir/deeper", "/<i>&amp;\"'"})
        ASSERT_EQ(::mkdir((r + d).c_str(), 0755), 0) << d;
    const std::pair<const char*, const char*> files[] = {
        {"/<b>&\"'.txt", "bold"},
        {"/x\" onmouseover=\"alert(1).txt", "attr"},
        {"/a#b?c%d.txt", "url"},
        {"/back\\slash.txt", "backslash"},
        {"/README", "no extension"},
        {"/sub dir/  two  blanks.md", "blanks"},
        {"/sub dir/deeper/\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.txt", "utf-8"},
        {"/sub dir/deeper/bad\xFF\xFE.bin", "not utf-8"},
        {"/<i>&amp;\"'/<script>alert(1)<.js", "script"},
    };
    for (const auto& [name, content] : files)
        MakeFile(r + name, content);
}

std::vector<TreeEntry> WalkTree(const QString& root) {
    std::vector<TreeEntry> out;
    int64_t nextId = 1;
    Walk(EncodeFileName(root), QString(), 0, nextId, out);
    return out;
}

QJsonArray ParseListingPages(const QStringList& htmlPaths) {
    // Text is decoded by its byte-order mark: UTF-16LE, UTF-8 with its mark, else plain UTF-8.
    // base is the page's own file URL, so relative links resolve against its folder. "resolved" is
    // the hex of the percent-decoded path bytes, and "#" links give "". Only the first link of
    // each row is kept. "unexpected" collects tags outside the listed set and every on* attribute.
    // Line endings are counted as UTF-16 units for UTF-16 pages.
    static const QString script = QStringLiteral(R"(
import sys, json, os, urllib.parse
from html.parser import HTMLParser
def parse(path):
  raw = open(path, 'rb').read()
  if raw.startswith(b'\xff\xfe'):
      text = raw[2:].decode('utf-16-le')
  elif raw.startswith(b'\xef\xbb\xbf'):
      text = raw[3:].decode('utf-8')
  else:
      text = raw.decode('utf-8')
  base = 'file://' + urllib.parse.quote(os.fsencode(os.path.abspath(path)))

  class P(HTMLParser):
      def __init__(self):
          super().__init__(convert_charrefs=True)
          self.rows, self.head, self.title, self.scripts, self.styles = [], [], '', 0, 0
          self.cell = None
          self.where = None
          self.stack = []
          self.charset = ''
          self.unexpected = []
      def handle_starttag(self, tag, attrs):
          a = dict(attrs)
          if tag == 'meta' and 'charset' in a:
              self.charset = a['charset']
          if tag == 'script':
              self.scripts += 1
          if tag == 'style':
              self.styles += 1
          if tag == 'title':
              self.where = 'title'
          if tag in ('thead', 'tfoot'):
              self.where = tag
          if tag == 'tr':
              row = {'cls': a.get('class', ''), 'cells': [], 'id': '', 'href': None, 'resolved': None}
              if self.where in ('thead', 'tfoot'):
                  row['section'] = self.where
              else:
                  row['section'] = 'body'
              self.rows.append(row)
          if tag in ('td', 'th'):
              self.cell = ''
              if 'id' in a:
                  self.rows[-1]['id'] = a['id']
              self.rows[-1].setdefault('cellattrs', []).append(a)
          if tag == 'a' and self.cell is not None and self.rows[-1]['href'] is None:
              href = a.get('href', '')
              self.rows[-1]['href'] = href
              if href.startswith('#'):
                  self.rows[-1]['resolved'] = ''
              else:
                  u = urllib.parse.urlsplit(urllib.parse.urljoin(base, href))
                  self.rows[-1]['resolved'] = urllib.parse.unquote_to_bytes(u.path).hex()
          if tag not in ('html', 'head', 'meta', 'title', 'style', 'script', 'body', 'table', 'thead', 'tfoot',
                         'tr', 'td', 'th', 'a', 'br'):
              self.unexpected.append(tag)
          for k, v in attrs:
              if k.startswith('on'):
                  self.unexpected.append(tag + '@' + k)
      def handle_endtag(self, tag):
          if tag in ('td', 'th') and self.cell is not None:
              self.rows[-1]['cells'].append(self.cell.replace('\xa0', ' '))
              self.cell = None
          if tag in ('thead', 'tfoot', 'title'):
              self.where = None
      def handle_data(self, data):
          if self.where == 'title':
              self.title += data
          if self.cell is not None:
              self.cell += data

  p = P()
  p.feed(text)
  p.close()
  body = text
  return ({'rows': p.rows, 'title': p.title, 'scripts': p.scripts, 'styles': p.styles,
                    'charset': p.charset, 'unexpected': p.unexpected,
                    'crlf': raw.count(b'\r\n') if not raw.startswith(b'\xff\xfe') else raw.count(b'\r\x00\n\x00'),
                    'lf': raw.count(b'\n') if not raw.startswith(b'\xff\xfe') else raw.count(b'\n\x00'),
                    'bom': raw[:3].hex() if raw.startswith(b'\xef\xbb\xbf') else raw[:2].hex()})
print(json.dumps([parse(p) for p in sys.argv[1:]]))
)");
    // The paths become the script's arguments, and the result is one JSON array with one object
    // per page, in the order given.
    const QByteArray out = RunPython(script, htmlPaths);
    return QJsonDocument::fromJson(out).array();
}

QString PathHex(const QString& path) {
    return QString::fromLatin1(QByteArray::fromStdString(EncodeFileName(path)).toHex());
}

// Each call uses its own profile folder; --dump-dom prints the serialized DOM on standard output
// once the page has loaded.
ChromiumDump DumpDomWithChromium(const QString& chromium, const QString& page, const QString& profile) {
    ChromiumDump dump;
    QProcess process;
    process.start(chromium,
                  {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                   QStringLiteral("--disable-gpu"), QStringLiteral("--disable-background-networking"),
                   QStringLiteral("--disable-component-update"), QStringLiteral("--no-first-run"),
                   QStringLiteral("--disable-sync"), QStringLiteral("--user-data-dir=") + profile,
                   QStringLiteral("--enable-logging=stderr"), QStringLiteral("--v=0"),
                   QStringLiteral("--dump-dom"), QUrl::fromLocalFile(page).toString()});
    dump.started = process.waitForStarted(10000);
    if (!dump.started)
        return dump;
    // If the process is still running after 90 seconds, finished stays false; QProcess kills it
    // when process is destroyed, and exitCode is then meaningless.
    dump.finished = process.waitForFinished(90000);
    dump.exitCode = process.exitCode();
    dump.dom = process.readAllStandardOutput();
    dump.log = QString::fromUtf8(process.readAllStandardError());
    return dump;
}

ChromiumDump DumpDomWithProbe(const QString& chromium, const QString& listing, const char* probe,
                              const QString& folder) {
    // The probe goes just before the last "</body>" of a copy; the listing itself is left
    // unchanged, and a page without "</body>" gives a default-constructed ChromiumDump.
    QByteArray page = ReadAllBytes(listing);
    const qsizetype end = page.lastIndexOf("</body>");
    if (end < 0)
        return ChromiumDump();
    page.insert(end, probe);
    // The copy lives in folder, so relative links in it resolve against folder, not the listing's
    // own folder.
    const QString copy = folder + QStringLiteral("/probe.html");
    WriteAllBytes(copy, page);
    return DumpDomWithChromium(chromium, copy, folder + QStringLiteral("/profile"));
}
