/*
 * Helpers for Explorer-mode page tests: a fixture tree with hostile names, running script text in
 * node, and reading a written page back as JSON. Both readers write kNodeRunner into a
 * QTemporaryDir. kNodeRunner is a node script that evaluates one file in a fresh vm context and
 * prints its non-function globals plus "error" as JSON. ReadExplorerPage passes the runner's path
 * to an embedded Python parser. The parser collects the tree, placeholders and texts, pipes the
 * page's own scripts into node and merges node's output into a single object.
 */
#include "tests/support/explorer_page_helpers.h"

#include "tests/support/tool_helpers.h"

#include "platform/FileNameCodec.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// argv[2] is the file to evaluate; functions are dropped because JSON cannot hold them, and a
// thrown exception is kept as text while the runner still prints and exits normally; a script's
// own global named error is replaced by that field.
const char* const kNodeRunner = R"(
const fs = require('fs');
const vm = require('vm');
const context = {};
let error = null;
try {
  vm.runInNewContext(fs.readFileSync(process.argv[2], 'utf8'), context);
} catch (e) {
  error = String(e);
}
const globals = {};
for (const k of Object.keys(context)) {
  if (typeof context[k] !== 'function') globals[k] = context[k];
}
globals.error = error;
process.stdout.write(JSON.stringify(globals));
)";

} // namespace

void MakeHostileExplorerTree(const QString& root) {
    MakeFixtureTree(root);
    const std::string r = EncodeFileName(root);
    // mkdir creates only the last level, so the levels above must already be there; an existing
    // folder fails the assertion, and an ASSERT failure returns only from this helper, not from
    // the calling test.
    for (const char* d : {"/sub/deeper/deepest", "/<%TREE%> & \"q\" \\ dir"})
        ASSERT_EQ(::mkdir((r + d).c_str(), 0755), 0) << d;
    // Names are raw bytes appended to the encoded root, so the non-UTF-8 bytes reach the file
    // system exactly as written; the folder for the last entry was made by the loop above.
    for (const char* f : {"/sub/back\\slash.txt", "/sub/<script>alert(1)<%FILES%>.txt", "/sub/cr\rname.txt",
                          "/sub/ls\xE2\x80\xA8ps\xE2\x80\xA9.txt", "/sub/bad\xFF\xFE.bin", "/sub/it's.txt",
                          "/sub/deeper/deepest/last.txt", "/<%TREE%> & \"q\" \\ dir/x.txt"}) {
        // O_TRUNC makes a rerun overwrite rather than append, so every file holds exactly the four
        // bytes written below.
        const int fd = ::open((r + f).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << f;
        ASSERT_EQ(::write(fd, "data", 4), 4);
        ::close(fd);
    }
}

QJsonObject RunScriptInNode(const QString& script) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // EXPECT rather than ASSERT, so the test is marked failed and this function can still return
    // an empty object.
    EXPECT_FALSE(node.isEmpty()) << "node is needed (the build installs the page scripts with npm)";
    if (node.isEmpty())
        return {};
    // The temporary folder and both scripts are removed when dir goes out of scope, after RunTool
    // has returned.
    QTemporaryDir dir;
    const QString runner = dir.filePath(QStringLiteral("run.js"));
    const QString input = dir.filePath(QStringLiteral("input.js"));
    WriteAllBytes(runner, QByteArray(kNodeRunner));
    WriteAllBytes(input, script.toUtf8());
    // Output that is not a JSON object yields an empty QJsonObject.
    return QJsonDocument::fromJson(RunTool(node, {runner, input})).object();
}

QJsonObject ReadExplorerPage(const QString& path) {
    // The tree is tracked by in_tree, the depth of nested ul inside the treesource list, and
    // open_li, a stack of (item, depth). For example, li A at depth 1 and then li B inside a
    // nested ul at depth 2 gives B the parent A. Closing that ul pops B, and a later li at depth 1
    // pops A and gets parent "". Text inside a script goes only to the script buffer, never into
    // item titles.
    static const QString parser = QStringLiteral(R"(
import sys, json, re, html, subprocess
from html.parser import HTMLParser
raw = open(sys.argv[1], 'rb').read()
if raw.startswith(b'\xef\xbb\xbf'):
    raw = raw[3:]
text = raw.decode('utf-8')

class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tree, self.open_li, self.scripts = [], [], []
        self.in_script = None
        self.in_tree = 0
        self.div, self.divs, self.title, self.in_title = None, {}, '', False
        self.head, self.in_th = [], False
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'div' and a.get('id') in ('header', 'footer'):
            self.div = a['id']
            self.divs[self.div] = ''
        if tag == 'title':
            self.in_title = True
        if tag == 'th' and not self.in_tree:
            self.in_th = True
            self.head.append('')
        if tag == 'script':
            self.in_script = ''
        if tag == 'ul' and a.get('id') == 'treesource':
            self.in_tree = 1
        elif tag == 'ul' and self.in_tree:
            self.in_tree += 1
        if tag == 'li' and self.in_tree:
            # An item ends where the next one of its list or of an outer list starts.
            depth = self.in_tree
            while self.open_li and self.open_li[-1][1] >= depth:
                self.open_li.pop()
            parent = self.open_li[-1][0]['id'] if self.open_li else ''
            item = {'id': a.get('id', ''), 'title': '', 'parent': parent}
            self.tree.append(item)
            self.open_li.append((item, depth))
    def handle_endtag(self, tag):
        if tag == 'div':
            self.div = None
        if tag == 'title':
            self.in_title = False
        if tag == 'th':
            self.in_th = False
        if tag == 'script' and self.in_script is not None:
            self.scripts.append(self.in_script)
            self.in_script = None
        if tag == 'ul' and self.in_tree:
            while self.open_li and self.open_li[-1][1] >= self.in_tree:
                self.open_li.pop()
            self.in_tree -= 1
    def handle_data(self, data):
        if self.div:
            self.divs[self.div] += data
        if self.in_title:
            self.title += data
        if self.in_th:
            self.head[-1] += data
        if self.in_script is not None:
            self.in_script += data
        elif self.in_tree and self.open_li:
            self.open_li[-1][0]['title'] += data

p = Page()
p.feed(text)
p.close()
for item in p.tree:
    item['title'] = item['title'].strip().replace('\xa0', ' ')

names = ['HEAD', 'SCRIPTS', 'STYLES', 'USERSTYLES', 'TABLEHEADERROW', 'HEADER', 'TREE', 'FOLDERICON',
         'FILEICON', 'FILES', 'FOOTER']
left = [n for n in names if ('<%' + n + '%>') in text]

own = [s for s in p.scripts if 'var files' in s or 'var yearPosition' in s]
result = json.loads(subprocess.run(['node', sys.argv[2], '/dev/stdin'], input='\n'.join(own).encode('utf-8'),
                                   capture_output=True, check=True).stdout)

class Text(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = ''
    def handle_data(self, data):
        self.text += data

def cell_text(cell):
    t = Text()
    t.feed(cell)
    t.close()
    return t.text.replace('\xa0', ' ')

files = {}
for key, rows in (result.get('files') or {}).items():
    out = []
    for row in rows:
        if row and isinstance(row[0], str):
            out.append(['notice'] + row)
        else:
            out.append([row[0]] + [cell_text(c) for c in row[1:]])
    files[key] = out
print(json.dumps({'tree': p.tree, 'left': left, 'divs': p.divs, 'title': p.title, 'head': p.head, 'files': files, 'html': result.get('files'),
                  'vars': {k: result.get(k) for k in ('yearPosition', 'monthPosition', 'dayPosition',
                                                      'shouldActivateKey', 'folderIcon', 'fileIcon')},
                  'pwned': 'pwned' in result, 'error': result.get('error')}))
)");
    QTemporaryDir dir;
    const QString runner = dir.filePath(QStringLiteral("run.js"));
    WriteAllBytes(runner, QByteArray(kNodeRunner));
    // The parser takes the page as argv[1] and this runner as argv[2]. It sends node only the
    // scripts containing "var files" or "var yearPosition", joined by newlines, via /dev/stdin.
    // check=True makes a failing node raise in Python instead of yielding partial JSON. File rows
    // whose first element is a string become notices; other rows keep that element as their kind.
    return QJsonDocument::fromJson(RunPython(parser, {path, runner})).object();
}
