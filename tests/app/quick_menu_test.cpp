#include "tests/app/main_frame_helpers.h"

#include "app/window/QuickMenu.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QMenu>
#include <QProcess>

namespace {

// The menu's items as relative names ("sub/name"), in menu order, and each item's id.
void Flatten(QMenu* menu, const QString& prefix, QStringList* names, QList<int>* ids) {
    for (QAction* action : menu->actions()) {
        const QString text = action->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
        if (action->menu())
            Flatten(action->menu(), prefix + text + u'/', names, ids);
        else {
            *names << prefix + text;
            *ids << action->data().toInt();
        }
    }
}

// What find lists: the relative names of the pattern's files under the folder, without the extension,
// sorted bytewise.
QStringList FindNames(const QString& folder, const QString& pattern, bool descend) {
    QProcess sh;
    QString command = QStringLiteral("cd \"$1\" && find . ");
    if (!descend)
        command += QStringLiteral("-maxdepth 1 ");
    command += QStringLiteral("-type f -name \"$2\" | sed 's|^\\./||' | LC_ALL=C sort");
    sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), command, QStringLiteral("sh"), folder, pattern});
    sh.waitForFinished(10000);
    QStringList names;
    for (const QString& line : QString::fromUtf8(sh.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        names << line.chopped(4);
    return names;
}

QStringList AllFiles(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

class QuickMenus : public MainFrameFixture {
protected:
    void SetUp() override {
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        m_oldProgram = Globals().m_strProgramFolder;
        m_program = m_dir.path() + QStringLiteral("/program");
        m_config = m_dir.path() + QStringLiteral("/config");
        m_user = m_config + QStringLiteral("/ambrelon");
        QDir().mkpath(m_program);
        QDir().mkpath(m_user);
        qputenv("XDG_CONFIG_HOME", m_config.toUtf8());
        Globals().m_strProgramFolder = m_program;
        MainFrameFixture::SetUp();
    }
    void TearDown() override {
        MainFrameFixture::TearDown();
        Globals().m_strProgramFolder = m_oldProgram;
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }
    // A configuration file whose option 1413 (HTML output) or 1414 (CSV) marks which file was loaded.
    void Write(const QString& path, int outputRadio = 1414) {
        QDir().mkpath(ParentOf(path));
        CAmConfiguration config;
        config.m_state.CheckRadio(outputRadio);
        QString error;
        ASSERT_TRUE(config.SaveSettings(path, true, &error)) << error.toStdString();
    }
    static QString ParentOf(const QString& path) { return path.left(path.lastIndexOf(u'/')); }
    QMenu* Menu(bool style = false) {
        return CAmQuickMenu::Find(m_frame->FileMenu(),
                                  style ? CAmQuickMenu::Styles() : CAmQuickMenu::Configurations());
    }
    QStringList Names(bool style = false) {
        QStringList names;
        QList<int> ids;
        if (QMenu* menu = Menu(style))
            Flatten(menu, QString(), &names, &ids);
        return names;
    }
    QAction* Item(const QString& relative) {
        QStringList names;
        QList<int> ids;
        Flatten(Menu(), QString(), &names, &ids);
        const qsizetype i = names.indexOf(relative);
        if (i < 0)
            return nullptr;
        std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
            for (QAction* a : menu->actions()) {
                if (a->menu()) {
                    if (QAction* found = find(a->menu()))
                        return found;
                } else if (a->data().toInt() == ids.at(i))
                    return a;
            }
            return nullptr;
        };
        return find(Menu());
    }

    QByteArray m_oldConfig;
    QString m_oldProgram;
    QString m_program;
    QString m_config;
    QString m_user;
};

TEST_F(QuickMenus, SubmenusFollowBothFoldersAsFindListsThem) {
    Write(m_program + QStringLiteral("/Program one.amc"));
    Write(m_program + QStringLiteral("/same.amc"), 1413);
    Write(m_program + QStringLiteral("/sub/not listed.amc"));
    Write(m_program + QStringLiteral("/shipped.amh"));
    Write(m_user + QStringLiteral("/same.amc"));
    Write(m_user + QStringLiteral("/with.more.dots.amc"), 1413);
    Write(m_user + QStringLiteral("/Tom & Jerry.amc"));
    Write(m_user + QStringLiteral("/nested/deeper/inner.amc"));
    Write(m_user + QStringLiteral("/nested/outer.amc"));
    Write(m_user + QStringLiteral("/nested.amc"));
    Write(m_user + QStringLiteral("/upper.AMC"));
    Write(m_user + QStringLiteral("/user.amh"));
    QDir().mkpath(m_user + QStringLiteral("/empty/none"));
    QFile(m_user + QStringLiteral("/empty/readme.txt")).open(QIODevice::WriteOnly);
    m_frame->BuildQuickConfigMenu();
    m_frame->BuildQuickStyleMenu();

    for (const bool style : {false, true}) {
        const QString pattern = style ? QStringLiteral("*.amh") : QStringLiteral("*.amc");
        const QStringList expected = FindNames(m_program, pattern, false) + FindNames(m_user, pattern, true);
        EXPECT_EQ(Names(style), expected) << (style ? "styles" : "configurations");
    }
    // Ids run from the first one in menu order; the submenus follow their save commands.
    QStringList names;
    QList<int> ids;
    Flatten(Menu(), QString(), &names, &ids);
    for (qsizetype i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids.at(i), 700 + i);
    const QList<QAction*> file = m_frame->FileMenu()->actions();
    const auto after = [&](int command) { return file.at(file.indexOf(m_frame->Action(command)) + 1); };
    EXPECT_EQ(after(ID_SAVE_QUICK_CONFIGURATION)->menu(), Menu());
    EXPECT_EQ(after(ID_SAVE_QUICK_STYLE)->menu(), Menu(true));
    EXPECT_EQ(Menu()->title(), QStringLiteral("&Quick configuration"));
    // "&" is shown as itself.
    ASSERT_NE(Item(QStringLiteral("Tom & Jerry")), nullptr);
    EXPECT_EQ(Item(QStringLiteral("Tom & Jerry"))->text(), QStringLiteral("Tom && Jerry"));

    // Choosing loads the file: the program folder's wins for a name both folders hold (its file asks for
    // HTML, the per-user one for CSV), so both "same" items load HTML.
    const qsizetype firstSame = names.indexOf(QStringLiteral("same"));
    const qsizetype secondSame = names.lastIndexOf(QStringLiteral("same"));
    ASSERT_NE(firstSame, secondSame);
    struct Case {
        int id;
        QString loaded;
        int outputType;
    };
    const Case cases[] = {
        {ids.at(firstSame), m_program + QStringLiteral("/same.amc"), OUTPUT_HTML},
        {ids.at(names.indexOf(QStringLiteral("Tom & Jerry"))), m_user + QStringLiteral("/Tom & Jerry.amc"),
         OUTPUT_CSV},
        {ids.at(secondSame), m_program + QStringLiteral("/same.amc"), OUTPUT_HTML},
        {ids.at(names.indexOf(QStringLiteral("nested/deeper/inner"))),
         m_user + QStringLiteral("/nested/deeper/inner.amc"), OUTPUT_CSV},
        {ids.at(names.indexOf(QStringLiteral("with.more.dots"))),
         m_user + QStringLiteral("/with.more.dots.amc"), OUTPUT_HTML},
    };
    for (const Case& c : cases) {
        QAction* item = Item(names.at(ids.indexOf(c.id)));
        ASSERT_NE(item, nullptr) << c.id;
        m_doc->m_config.m_strPathName.clear();
        if (names.at(ids.indexOf(c.id)) == QLatin1String("same"))
            m_frame->OnQuickConfiguration(c.id); // Item() finds the first of two equal names
        else
            item->trigger();
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(m_doc->m_config.m_strPathName, c.loaded) << c.id;
        EXPECT_EQ(m_doc->m_config.m_state.OutputType(), c.outputType) << c.id;
    }
    // Ids outside the submenu's range are ignored.
    m_doc->m_config.m_strPathName.clear();
    m_frame->OnQuickConfiguration(699);
    m_frame->OnQuickConfiguration(700 + static_cast<int>(ids.size()));
    EXPECT_TRUE(m_doc->m_config.m_strPathName.isEmpty());
}

TEST_F(QuickMenus, AtMostAHundredItemsTheFirstByName) {
    for (int i = 0; i < 105; ++i)
        Write(m_user + QStringLiteral("/q%1.amc").arg(i, 3, 10, QLatin1Char('0')));
    m_frame->BuildQuickConfigMenu();
    const QStringList names = Names();
    ASSERT_EQ(names.size(), CAmQuickMenu::kMaxItems);
    EXPECT_EQ(names.constFirst(), QStringLiteral("q000"));
    EXPECT_EQ(names.constLast(), QStringLiteral("q099"));
}

TEST_F(QuickMenus, QuickSaveShowsAtOnce) {
    ASSERT_TRUE(m_frame->SaveQuick(false, QStringLiteral("Mine")));
    EXPECT_TRUE(QFile::exists(m_user + QStringLiteral("/Mine.amc")));
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Mine")});
    ASSERT_TRUE(m_frame->SaveQuick(true, QStringLiteral("Look")));
    EXPECT_TRUE(QFile::exists(m_user + QStringLiteral("/Look.amh")));
    EXPECT_EQ(Names(true), QStringList{QStringLiteral("Look")});
    // A subfolder of the per-user folder is fine.
    QDir().mkpath(m_user + QStringLiteral("/group"));
    ASSERT_TRUE(m_frame->SaveQuick(false, QStringLiteral("group/Inside")));
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Mine"), QStringLiteral("group/Inside")}));
}

TEST_F(QuickMenus, PortableListsTheProgramFolderOnlyAndSavesThere) {
    Write(m_program + QStringLiteral("/Shipped.amc"));
    Write(m_user + QStringLiteral("/Private.amc"));
    m_doc->m_config.m_bPortable = true;
    m_frame->BuildQuickConfigMenu();
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Shipped")});
    ASSERT_TRUE(m_frame->SaveQuick(false, QStringLiteral("Carried")));
    EXPECT_TRUE(QFile::exists(m_program + QStringLiteral("/Carried.amc")));
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Carried"), QStringLiteral("Shipped")}));
}

TEST_F(QuickMenus, NamesLeavingThePerUserFolderWriteNothing) {
    QDir().mkpath(m_dir.path() + QStringLiteral("/outside"));
    const QStringList before = AllFiles(m_dir.path());
    const QString absolute = m_dir.path() + QStringLiteral("/outside/abs");
    const QString names[] = {QString(),
                             QStringLiteral("   "),
                             QStringLiteral(".."),
                             QStringLiteral("../escaped"),
                             QStringLiteral("../../outside/escaped"),
                             QStringLiteral("sub/../../escaped"),
                             absolute,
                             QStringLiteral("nul") + QChar(0) + QStringLiteral("x")};
    for (const QString& name : names) {
        for (const bool style : {false, true})
            EXPECT_FALSE(m_frame->SaveQuick(style, name)) << name.toStdString();
    }
    EXPECT_EQ(AllFiles(m_dir.path()), before);
    EXPECT_TRUE(Names().isEmpty());
}

} // namespace

namespace {

TEST_F(QuickMenus, DisabledWhileARunIsUnderWay) {
    Write(m_user + QStringLiteral("/One.amc"));
    m_frame->BuildQuickConfigMenu();
    m_frame->SetBusy();
    EXPECT_FALSE(Menu()->menuAction()->isEnabled());
    EXPECT_FALSE(Menu(true)->menuAction()->isEnabled());
    EXPECT_FALSE(m_frame->Action(ID_SAVE_QUICK_CONFIGURATION)->isEnabled());
    EXPECT_FALSE(m_frame->SaveQuick(false, QStringLiteral("During")));
    EXPECT_FALSE(QFile::exists(m_user + QStringLiteral("/During.amc")));
    m_frame->ResetProgress();
    EXPECT_TRUE(Menu()->menuAction()->isEnabled());
    EXPECT_TRUE(m_frame->Action(ID_SAVE_QUICK_STYLE)->isEnabled());
}

} // namespace
