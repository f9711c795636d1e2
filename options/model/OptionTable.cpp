#include "options/model/OptionTable.h"

#include "model/ColumnCatalog.h"
#include "model/Globals.h"
#include "model/ListingOptions.h"
#include "options/model/ColumnList.h"
#include "options/model/HtmlElementRecord.h"
#include "options/model/OptionFills.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionState.h"

#include <QDateTime>
#include <QLocale>

namespace {

using namespace OptionFills;
using P = OptionPage;
using S = OptionSave;
using R = const CAmOptionState&;

OptionDef Check(int id, P page, const char* def, S save = S::Gated, OptionRule rule = nullptr,
                OptionFill fill = nullptr) {
    return OptionDef{id, OptionKind::CheckBox, page, def, save, rule, fill};
}

OptionDef Tri(int id, P page, OptionFill fill) {
    return OptionDef{id, OptionKind::ThreeState, page, "2", S::Gated, nullptr, fill};
}

OptionDef Radio(int id, P page, int groupFirst, int index, bool checked, OptionFill fill = nullptr,
                OptionRule rule = nullptr) {
    OptionDef def{id, OptionKind::Radio, page, checked ? "1" : "0", S::Plain, rule, fill};
    def.groupFirst = groupFirst;
    def.groupIndex = index;
    return def;
}

OptionDef List(int id, P page, const char* def, int count, OptionFill fill = nullptr,
               OptionRule rule = nullptr) {
    OptionDef d{id, OptionKind::DropList, page, def, S::Plain, rule, fill};
    d.minimum = 0;
    d.maximum = count - 1;
    return d;
}

OptionDef Spin(int editId, int spinId, P page, const char* def, int minimum, int maximum,
               OptionRule rule = nullptr, OptionFill fill = nullptr) {
    OptionDef d{editId, OptionKind::SpinEdit, page, def, S::Plain, rule, fill};
    d.minimum = minimum;
    d.maximum = maximum;
    d.partner = spinId;
    return d;
}

OptionDef Edit(int id, P page, const char* def, int maxLength, OptionRule rule = nullptr,
               OptionFill fill = nullptr) {
    OptionDef d{id, OptionKind::Edit, page, def, S::Plain, rule, fill};
    d.maxLength = maxLength;
    return d;
}

OptionDef Combo(int id, P page, const char* def, OptionFill fill) {
    return OptionDef{id, OptionKind::DropCombo, page, def, S::Plain, nullptr, fill};
}

OptionDef Date(int id, P page, OptionRule rule, OptionFill fill) {
    return OptionDef{id, OptionKind::DatePicker, page, nullptr, S::Plain, rule, fill};
}

OptionDef Record(int id, OptionFill fill) {
    return OptionDef{id, OptionKind::Record, P::Html, nullptr, S::Plain, nullptr, fill};
}

// Widths of the column pages apply to text and XLSX listings without automatic widths.
bool WidthsApply(R s) {
    const int type = s.OutputType();
    return (type == OUTPUT_TEXT || type == OUTPUT_XLSX) && s.Int(IDC_AUTO_WIDTHS) == 0;
}

template <int Box> bool WidthOf(R s) {
    return s.Int(Box) == 1 && WidthsApply(s);
}

template <int Box> bool WhileOn(R s) {
    return s.Int(Box) == 1;
}

template <int Box> bool WhileOff(R s) {
    return s.Int(Box) != 1;
}

template <int A, int B> bool WhileEither(R s) {
    return s.Int(A) == 1 || s.Int(B) == 1;
}

template <int A, int B> bool WhileBoth(R s) {
    return s.Int(A) == 1 && s.Int(B) == 1;
}

bool Never(R) {
    return false;
}

// Display page.
bool DirectoryRowsEnabled(R s) {
    return !(s.OutputType() == OUTPUT_HTML && s.Int(IDC_EXPLORER_MODE) == 1);
}
bool HideEmptyParentsEnabled(R s) {
    return s.Int(IDC_HIDE_EMPTY_DIRS) == 1 && s.Int(IDC_DRAW_TREE) != 1;
}
bool SplitPathEnabled(R s) {
    return s.Int(IDC_COL_PATH) == 1 && s.Int(IDC_PATH_SEPARATE) == 1;
}
bool EndPathEnabled(R s) {
    return SplitPathEnabled(s) && s.Int(IDC_SPLIT_PATH) != 1;
}

// Behavior page.
bool GroupLevelEnabled(R s) {
    return s.Int(IDC_DIRECTORY_ROWS) == 1 && s.Int(IDC_GROUP_DIRS) == 1;
}

// Output type page.
bool AutoWidthsEnabled(R s) {
    return s.OutputType() == OUTPUT_TEXT || s.OutputType() == OUTPUT_XLSX;
}
bool WrapEnabled(R s) {
    return s.OutputType() == OUTPUT_TEXT && s.Int(IDC_AUTO_WIDTHS) != 1;
}
bool CsvTabEnabled(R s) {
    return s.OutputType() == OUTPUT_CSV;
}
bool CsvSeparatorEnabled(R s) {
    return s.OutputType() == OUTPUT_CSV && s.Int(IDC_CSV_TAB) != 1;
}
bool DatabaseEnabled(R s) {
    return s.OutputType() == OUTPUT_DATABASE;
}
bool EncodingEnabled(R s) {
    return s.OutputType() != OUTPUT_DATABASE && s.OutputType() != OUTPUT_XLSX;
}

// HTML page: every control only for HTML listings.
bool HtmlActive(R s) {
    return s.OutputType() == OUTPUT_HTML;
}
bool HtmlLinkOptions(R s) {
    return HtmlActive(s) && (s.Int(IDC_LINKS_TO_FILES) == 1 || s.Int(IDC_LINKS_TO_DIRS) == 1);
}
bool HtmlLinksInside(R s) {
    return HtmlActive(s) && s.Int(IDC_LINKS_TO_DIRS) == 1;
}
bool HtmlCssPath(R s) {
    return HtmlActive(s) && s.Int(IDC_EXTERNAL_CSS) == 1;
}
bool HtmlBrowserPreview(R s) {
    return HtmlActive(s) && s.Int(IDC_EXPLORER_MODE) != 1;
}
bool HtmlLockHeader(R s) {
    return HtmlActive(s) && s.Int(IDC_EXPLORER_MODE) != 1;
}
bool HtmlElementSize(R s) {
    return HtmlActive(s) && s.Int(IDC_ELEMENT) != 0;
}

// Program page.
bool ShellIntegrationEnabled(R s) {
    return !s.IsPortable();
}

std::vector<OptionDef> BuildTable() {
    std::vector<OptionDef> t;
    // Standard columns: the box, then its width edit with the spin button.
    const P sc = P::StandardColumns;
    t.push_back(Check(1366, sc, "0", S::Gated, nullptr, FillShown<0>));
    t.push_back(Spin(1724, 1725, sc, "3", 1, 10, WidthOf<1366>, FillWidth<0>));
    t.push_back(Check(1388, sc, "0", S::Gated, nullptr, FillShown<1>));
    t.push_back(Spin(1726, 1727, sc, "60", 1, 2048, WidthOf<1388>, FillWidth<1>));
    t.push_back(Check(1389, sc, "1", S::Plain, Never, FillShown<2>));
    t.push_back(Spin(1281, 1315, sc, "60", 8, 2048, WidthOf<1389>, FillNameWidth));
    t.push_back(Check(1390, sc, "1", S::Gated, nullptr, FillShown<3>));
    t.push_back(Spin(1728, 1729, sc, "4", 3, 100, WidthOf<1390>, FillWidth<3>));
    t.push_back(Check(1224, sc, "0", S::Gated, nullptr, FillShown<9>));
    t.push_back(Spin(1289, 1337, sc, "30", 1, 80, WidthOf<1224>, FillWidth<9>));
    t.push_back(Check(1391, sc, "1", S::Gated, nullptr, FillShown<5>));
    t.push_back(Spin(1282, 1336, sc, "14", 1, 24, WidthOf<1391>, FillWidth<5>));
    t.push_back(Check(1613, sc, "0", S::Gated, nullptr, FillShown<64>));
    t.push_back(Spin(1611, 1612, sc, "8", 1, 100, WidthOf<1613>, FillWidth<64>));
    t.push_back(Check(1392, sc, "0", S::Gated, nullptr, FillShown<6>));
    t.push_back(Check(1215, sc, "1", S::Gated, nullptr, FillShown<7>));
    t.push_back(Check(1216, sc, "0", S::Gated, nullptr, FillShown<8>));
    t.push_back(Check(1220, sc, "1", S::Gated, nullptr, FillShown<10>));
    t.push_back(Check(1226, sc, "0", S::Gated, nullptr, FillShown<11>));
    t.push_back(Spin(1299, 1338, sc, "30", 1, 100, WidthOf<1226>, FillWidth<11>));
    t.push_back(Check(1563, sc, "0", S::Gated, nullptr, FillShown<59>));
    t.push_back(Spin(1569, 1570, sc, "8", 1, 32, WidthOf<1563>, FillWidth<59>));

    // Other columns: version information with widths, then the checksums.
    const P oc = P::OtherColumns;
    t.push_back(Check(1217, oc, "0", S::Gated, nullptr, FillShown<12>));
    t.push_back(Spin(1288, 1339, oc, "8", 1, 100, WidthOf<1217>, FillWidth<12>));
    t.push_back(Check(1256, oc, "0", S::Gated, nullptr, FillShown<13>));
    t.push_back(Spin(1296, 1398, oc, "8", 1, 100, WidthOf<1256>, FillWidth<13>));
    t.push_back(Check(1478, oc, "0", S::Gated, nullptr, FillShown<14>));
    t.push_back(Spin(1397, 1401, oc, "15", 1, 100, WidthOf<1478>, FillWidth<14>));
    t.push_back(Check(1221, oc, "0", S::Gated, nullptr, FillShown<15>));
    t.push_back(Spin(1290, 1340, oc, "20", 1, 100, WidthOf<1221>, FillWidth<15>));
    t.push_back(Check(1222, oc, "0", S::Gated, nullptr, FillShown<16>));
    t.push_back(Spin(1291, 1341, oc, "15", 1, 100, WidthOf<1222>, FillWidth<16>));
    t.push_back(Check(1223, oc, "0", S::Gated, nullptr, FillShown<17>));
    t.push_back(Spin(1292, 1342, oc, "15", 1, 100, WidthOf<1223>, FillWidth<17>));
    t.push_back(Check(1279, oc, "0", S::Gated, nullptr, FillShown<19>));
    t.push_back(Spin(1294, 1344, oc, "20", 1, 100, WidthOf<1279>, FillWidth<19>));
    t.push_back(Check(1225, oc, "0", S::Gated, nullptr, FillShown<18>));
    t.push_back(Spin(1293, 1343, oc, "20", 1, 100, WidthOf<1225>, FillWidth<18>));
    t.push_back(Check(1218, oc, "0", S::Gated, nullptr, FillShown<20>));
    t.push_back(Check(1219, oc, "0", S::Gated, nullptr, FillShown<21>));
    t.push_back(Check(1280, oc, "0", S::Gated, nullptr, FillShown<22>));
    t.push_back(Check(1684, oc, "0", S::Gated, nullptr, FillShown<74>));
    t.push_back(Check(1683, oc, "0", S::Gated, nullptr, FillShown<75>));
    t.push_back(Check(1718, oc, "0", S::Gated, nullptr, FillShown<80>));
    t.push_back(Check(1717, oc, "0", S::Gated, nullptr, FillShown<81>));
    t.push_back(Check(1548, oc, "0", S::Gated, nullptr, FillShown<58>));

    // Document columns.
    const P dc = P::DocumentColumns;
    t.push_back(Check(1228, dc, "0", S::Gated, nullptr, FillShown<23>));
    t.push_back(Spin(1307, 1357, dc, "15", 1, 100, WidthOf<1228>, FillWidth<23>));
    t.push_back(Check(1231, dc, "0", S::Gated, nullptr, FillShown<24>));
    t.push_back(Spin(1308, 1358, dc, "15", 1, 100, WidthOf<1231>, FillWidth<24>));
    t.push_back(Check(1227, dc, "0", S::Gated, nullptr, FillShown<25>));
    t.push_back(Spin(1309, 1359, dc, "15", 1, 100, WidthOf<1227>, FillWidth<25>));
    t.push_back(Check(1232, dc, "0", S::Gated, nullptr, FillShown<26>));
    t.push_back(Spin(1310, 1360, dc, "30", 1, 200, WidthOf<1232>, FillWidth<26>));
    t.push_back(Check(1268, dc, "0", S::Gated, nullptr, FillShown<27>));
    t.push_back(Spin(1311, 1361, dc, "20", 1, 100, WidthOf<1268>, FillWidth<27>));
    t.push_back(Check(1269, dc, "0", S::Gated, nullptr, FillShown<28>));
    t.push_back(Spin(1312, 1362, dc, "15", 1, 100, WidthOf<1269>, FillWidth<28>));
    t.push_back(Check(1593, dc, "0", S::Gated, nullptr, FillShown<61>));
    t.push_back(Spin(1594, 1595, dc, "20", 1, 100, WidthOf<1593>, FillWidth<61>));
    t.push_back(Check(1270, dc, "0", S::Gated, nullptr, FillShown<29>));
    t.push_back(Spin(1313, 1363, dc, "15", 1, 100, WidthOf<1270>, FillWidth<29>));
    t.push_back(Check(1271, dc, "0", S::Gated, nullptr, FillShown<30>));
    t.push_back(Spin(1314, 1365, dc, "5", 1, 100, WidthOf<1271>, FillWidth<30>));
    t.push_back(Check(1272, dc, "0", S::Gated, nullptr, FillShown<31>));
    t.push_back(Check(1273, dc, "0", S::Gated, nullptr, FillShown<32>));
    t.push_back(Check(1274, dc, "0", S::Gated, nullptr, FillShown<33>));
    t.push_back(Check(1539, dc, "0", S::Gated, nullptr, FillShown<57>));
    t.push_back(Spin(1601, 1602, dc, "5", 1, 100, WidthOf<1539>, FillWidth<57>));
    t.push_back(Check(1596, dc, "0", S::Gated, nullptr, FillShown<60>));
    t.push_back(Spin(1597, 1598, dc, "20", 1, 100, WidthOf<1596>, FillWidth<60>));
    t.push_back(Check(1230, dc, "0", S::Gated, nullptr, FillShown<34>));
    t.push_back(Spin(1317, 1369, dc, "5", 1, 100, WidthOf<1230>, FillWidth<34>));
    t.push_back(Check(1275, dc, "0", S::Gated, nullptr, FillShown<35>));
    t.push_back(Spin(1318, 1370, dc, "7", 1, 100, WidthOf<1275>, FillWidth<35>));
    t.push_back(Check(1276, dc, "0", S::Gated, nullptr, FillShown<36>));
    t.push_back(Spin(1319, 1371, dc, "7", 1, 100, WidthOf<1276>, FillWidth<36>));
    t.push_back(Check(1277, dc, "0", S::Gated, nullptr, FillShown<37>));
    t.push_back(Spin(1320, 1372, dc, "15", 1, 100, WidthOf<1277>, FillWidth<37>));
    t.push_back(Check(1229, dc, "0", S::Gated, nullptr, FillShown<38>));
    t.push_back(Spin(1321, 1373, dc, "10", 1, 100, WidthOf<1229>, FillWidth<38>));
    t.push_back(Check(1278, dc, "0", S::Gated, nullptr, FillShown<39>));
    t.push_back(Spin(1322, 1374, dc, "10", 1, 100, WidthOf<1278>, FillWidth<39>));
    t.push_back(Check(1395, dc, "0", S::Gated, nullptr, FillShown<52>));
    t.push_back(Spin(1297, 1348, dc, "30", 1, 100, WidthOf<1395>, FillWidth<52>));
    t.push_back(Check(1259, dc, "0", S::Gated, nullptr, FillShown<53>));
    t.push_back(Spin(1295, 1349, dc, "30", 1, 100, WidthOf<1259>, FillWidth<53>));
    t.push_back(Check(1393, dc, "0", S::Gated, nullptr, FillShown<51>));
    // The Track width's default (30) lies outside the spin range of the dialog (1..3); the range here
    // keeps the default valid.
    t.push_back(Spin(1298, 1345, dc, "30", 1, 100, WidthOf<1393>, FillWidth<51>));
    t.push_back(Check(1260, dc, "0", S::Gated, nullptr, FillShown<54>));
    t.push_back(Check(1261, dc, "0", S::Gated, nullptr, FillShown<55>));
    t.push_back(Spin(1300, 1350, dc, "30", 1, 100, WidthOf<1261>, FillWidth<55>));
    // The five hidden music-tag rows: no column, but a set one makes the engine read tags.
    t.push_back(Check(1263, dc, "0", S::Gated, nullptr, FillTagFlag<0>));
    t.push_back(Spin(1302, 1352, dc, "30", 1, 100, WidthOf<1263>, FillTagWidth<0>));
    t.push_back(Check(1264, dc, "0", S::Gated, nullptr, FillTagFlag<1>));
    t.push_back(Spin(1303, 1353, dc, "30", 1, 100, WidthOf<1264>, FillTagWidth<1>));
    t.push_back(Check(1265, dc, "0", S::Gated, nullptr, FillTagFlag<2>));
    t.push_back(Spin(1304, 1354, dc, "30", 1, 100, WidthOf<1265>, FillTagWidth<2>));
    t.push_back(Check(1266, dc, "0", S::Gated, nullptr, FillTagFlag<3>));
    t.push_back(Spin(1305, 1355, dc, "30", 1, 100, WidthOf<1266>, FillTagWidth<3>));
    t.push_back(Check(1267, dc, "0", S::Gated, nullptr, FillTagFlag<4>));
    t.push_back(Spin(1306, 1356, dc, "30", 1, 100, WidthOf<1267>, FillTagWidth<4>));

    // Multimedia columns.
    const P mc = P::MultimediaColumns;
    t.push_back(Check(1245, mc, "0", S::Gated, nullptr, FillShown<40>));
    t.push_back(Spin(1323, 1375, mc, "10", 1, 100, WidthOf<1245>, FillWidth<40>));
    t.push_back(Check(1283, mc, "0", S::Gated, nullptr, FillShown<41>));
    t.push_back(Spin(1324, 1376, mc, "5", 1, 100, WidthOf<1283>, FillWidth<41>));
    t.push_back(Check(1284, mc, "0", S::Gated, nullptr, FillShown<42>));
    t.push_back(Spin(1325, 1377, mc, "5", 1, 100, WidthOf<1284>, FillWidth<42>));
    t.push_back(Check(1287, mc, "0", S::Gated, nullptr, FillShown<43>));
    t.push_back(Spin(1328, 1380, mc, "3", 1, 100, WidthOf<1287>, FillWidth<43>));
    t.push_back(Check(1241, mc, "0", S::Gated, nullptr, FillShown<44>));
    t.push_back(Spin(1329, 1381, mc, "7", 1, 100, WidthOf<1241>, FillWidth<44>));
    t.push_back(Check(1243, mc, "0", S::Gated, nullptr, FillShown<45>));
    t.push_back(Spin(1330, 1382, mc, "3", 1, 100, WidthOf<1243>, FillWidth<45>));
    t.push_back(Check(1604, mc, "0", S::Gated, nullptr, FillShown<62>));
    t.push_back(Spin(1606, 1608, mc, "10", 1, 100, WidthOf<1604>, FillWidth<62>));
    t.push_back(Check(1623, mc, "0", S::Gated, nullptr, FillShown<66>));
    t.push_back(Spin(1624, 1625, mc, "10", 1, 100, WidthOf<1623>, FillWidth<66>));
    t.push_back(Check(1285, mc, "0", S::Gated, nullptr, FillShown<82>));
    t.push_back(Spin(1326, 1378, mc, "10", 1, 100, WidthOf<1285>, FillWidth<82>));
    t.push_back(Check(1233, mc, "0", S::Gated, nullptr, FillShown<46>));
    t.push_back(Spin(1331, 1383, mc, "10", 1, 100, WidthOf<1233>, FillWidth<46>));
    t.push_back(Check(1235, mc, "0", S::Gated, nullptr, FillShown<47>));
    t.push_back(Spin(1332, 1384, mc, "7", 1, 100, WidthOf<1235>, FillWidth<47>));
    t.push_back(Check(1254, mc, "0", S::Gated, nullptr, FillShown<48>));
    t.push_back(Spin(1333, 1385, mc, "3", 1, 100, WidthOf<1254>, FillWidth<48>));
    t.push_back(Check(1237, mc, "0", S::Gated, nullptr, FillShown<49>));
    t.push_back(Spin(1334, 1386, mc, "3", 1, 100, WidthOf<1237>, FillWidth<49>));
    t.push_back(Check(1605, mc, "0", S::Gated, nullptr, FillShown<63>));
    t.push_back(Spin(1607, 1609, mc, "10", 1, 100, WidthOf<1605>, FillWidth<63>));
    t.push_back(Check(1239, mc, "0", S::Gated, nullptr, FillShown<50>));
    t.push_back(Spin(1335, 1387, mc, "8", 1, 100, WidthOf<1239>, FillWidth<50>));
    t.push_back(Check(1617, mc, "0", S::Gated, nullptr, FillShown<65>));
    t.push_back(Spin(1618, 1619, mc, "20", 1, 100, WidthOf<1617>, FillWidth<65>));
    t.push_back(Check(1627, mc, "0", S::Gated, nullptr, FillShown<68>));
    t.push_back(Spin(1630, 1633, mc, "20", 1, 100, WidthOf<1627>, FillWidth<68>));
    t.push_back(Check(1635, mc, "0", S::Gated, nullptr, FillShown<70>));
    t.push_back(Spin(1639, 1643, mc, "6", 1, 100, WidthOf<1635>, FillWidth<70>));
    t.push_back(Check(1636, mc, "0", S::Gated, nullptr, FillShown<71>));
    t.push_back(Spin(1640, 1644, mc, "16", 1, 100, WidthOf<1636>, FillWidth<71>));
    t.push_back(Check(1637, mc, "0", S::Gated, nullptr, FillShown<72>));
    t.push_back(Spin(1641, 1645, mc, "7", 1, 100, WidthOf<1637>, FillWidth<72>));
    t.push_back(Check(1638, mc, "0", S::Gated, nullptr, FillShown<73>));
    t.push_back(Spin(1642, 1646, mc, "5", 1, 100, WidthOf<1638>, FillWidth<73>));
    t.push_back(Check(1626, mc, "0", S::Gated, nullptr, FillShown<67>));
    t.push_back(Spin(1629, 1632, mc, "10", 1, 100, WidthOf<1626>, FillWidth<67>));
    t.push_back(Check(1628, mc, "0", S::Gated, nullptr, FillShown<69>));
    t.push_back(Spin(1631, 1634, mc, "10", 1, 100, WidthOf<1628>, FillWidth<69>));

    // Display.
    const P dp = P::Display;
    t.push_back(Check(1402, dp, "1", S::Plain, DirectoryRowsEnabled, FillDirectoryRows));
    t.push_back(Check(1407, dp, "1", S::Gated, nullptr, FillFileRows));
    t.push_back(Check(1396, dp, "0", S::Gated, WhileOn<IDC_FILE_ROWS>, FillSubdirectories));
    t.push_back(
        Check(1427, dp, "1", S::Gated, WhileBoth<IDC_SUBDIRECTORIES, IDC_FILE_ROWS>, FillSubdirsInFront));
    t.push_back(Check(1522, dp, "0", S::Gated, nullptr, FillHideEmptyDirs));
    t.push_back(Check(1687, dp, "0", S::Gated, HideEmptyParentsEnabled, FillHideEmptyParents));
    t.push_back(Check(1412, dp, "1", S::Gated, nullptr, FillSurroundSubdirs));
    t.push_back(Check(1528, dp, "0", S::Gated, nullptr, FillVolumeLabel));
    t.push_back(Check(1403, dp, "1", S::Gated, WhileOn<IDC_DIRECTORY_ROWS>, FillFileCountInDirRow));
    t.push_back(Check(1441, dp, "1", S::Gated, nullptr, FillShowTime));
    t.push_back(Check(1571, dp, "1", S::Gated, WhileOn<IDC_DIRECTORY_ROWS>, FillEndDirsWithSeparator));
    t.push_back(Check(1524, dp, "0", S::Gated, nullptr, FillDrawTree));
    t.push_back(List(1238, dp, "0", 7, FillPathMode));
    t.push_back(Check(1710, dp, "0", S::Gated, WhileOn<IDC_COL_AUDIO_BITRATE>, FillVbrSuffix));
    t.push_back(Check(1711, dp, "0", S::Gated, WhileOn<IDC_COL_NUMBER>, FillLeadingZeros));
    t.push_back(Check(1722, dp, "0", S::Gated, WhileOn<IDC_COL_NUMBER>, FillNumberSeparate));
    t.push_back(Check(1719, dp, "0", S::Gated, WhileOn<IDC_COL_EXTENSION>, FillExtensionSeparate));
    t.push_back(Check(1720, dp, "0", S::Gated, WhileOn<IDC_COL_PATH>, FillPathSeparate));
    t.push_back(Check(1647, dp, "0", S::Gated, SplitPathEnabled, FillSplitPath));
    t.push_back(Check(1721, dp, "0", S::Gated, EndPathEnabled, FillEndPathWithSeparator));
    t.push_back(Check(1514, dp, "1", S::Gated, nullptr, FillDisplaySummary));
    t.push_back(Radio(1515, dp, 1515, 0, true, FillSummaryPosition, WhileOn<IDC_DISPLAY_SUMMARY>));
    t.push_back(Radio(1516, dp, 1515, 1, false, nullptr, WhileOn<IDC_DISPLAY_SUMMARY>));
    t.push_back(Check(1415, dp, "1", S::Gated, nullptr, FillColumnNamesInHeader));
    t.push_back(Edit(1420, dp, "Ambrelon listing", 512, nullptr, FillTitle));
    t.push_back(Check(1519, dp, "1", S::Plain, nullptr, FillProgramInfo));

    // Behavior.
    const P bp = P::Behavior;
    t.push_back(Check(1425, bp, "0", S::Gated, WhileOff<IDC_DIRECTORY_ROWS>, FillFilesTogether));
    t.push_back(Check(1518, bp, "0", S::Gated, nullptr, FillArchivesAsDirs));
    t.push_back(Check(1689, bp, "0", S::Gated, nullptr, FillLinksAsDirs));
    t.push_back(Check(1553, bp, "0", S::Gated, nullptr, FillNtfsProperties));
    t.push_back(Check(1568, bp, "1", S::Gated, nullptr, FillNumericSort));
    t.push_back(Check(1426, bp, "0", S::Gated, nullptr, FillListingInEachDir));
    t.push_back(Edit(1451, bp, "_thisdir", 255, WhileOn<IDC_LISTING_IN_EACH_DIR>, FillListingName));
    t.push_back(Check(1525, bp, "0", S::Gated, nullptr, FillLimitRecursion));
    t.push_back(Spin(1450, 1461, bp, "0", 0, 100, WhileOn<IDC_LIMIT_RECURSION>, FillRecursionLevel));
    t.push_back(Check(1572, bp, "0", S::Gated, nullptr, FillLimitDisplay));
    t.push_back(Spin(1573, 1574, bp, "0", 0, 100, WhileOn<IDC_LIMIT_DISPLAY>, FillDisplayLevel));
    t.push_back(Check(1690, bp, "0", S::Gated, WhileOn<IDC_DIRECTORY_ROWS>, FillGroupDirs));
    t.push_back(Spin(1691, 1692, bp, "0", 0, 100, GroupLevelEnabled, FillGroupLevel));
    t.push_back(Check(1549, bp, "0", S::Gated, nullptr, FillDirHashes));
    t.push_back(Check(1730, bp, "0", S::Gated, WhileOn<IDC_COL_LENGTH>, FillDirLengths));

    // Format and sorting.
    const P fp = P::Format;
    t.push_back(List(1234, fp, nullptr, 4, FillDateFormat));
    t.push_back(List(1236, fp, "0", 3, FillTimeFormat));
    t.push_back(List(1249, fp, "0", 5, FillSizeDisplay));
    t.push_back(List(1250, fp, "0", 5, FillSizePrecision, [](R s) { return s.Int(IDC_SIZE_DISPLAY) != 0; }));
    t.push_back(List(1252, fp, nullptr, 5, FillThousandSeparator));
    t.push_back(List(1253, fp, nullptr, 2, FillDecimalSeparator));
    t.push_back(List(1599, fp, "0", 10, FillLengthFormat));
    const int fileKeys = static_cast<int>(ColumnList::SortColumns(true).size()) + 1;
    const int folderKeys = static_cast<int>(ColumnList::SortColumns(false).size()) + 1;
    t.push_back(List(1246, fp, "1", fileKeys, FillFileSort<0>));
    t.push_back(List(1247, fp, "0", fileKeys, FillFileSort<1>));
    t.push_back(List(1248, fp, "0", fileKeys, FillFileSort<2>));
    t.push_back(Check(1212, fp, "0", S::Plain, nullptr, FillFileDescending<0>));
    t.push_back(Check(1213, fp, "0", S::Plain, nullptr, FillFileDescending<1>));
    t.push_back(Check(1214, fp, "0", S::Plain, nullptr, FillFileDescending<2>));
    t.push_back(List(1240, fp, "1", folderKeys, FillFolderSort<0>));
    t.push_back(List(1242, fp, "0", folderKeys, FillFolderSort<1>));
    t.push_back(List(1244, fp, "0", folderKeys, FillFolderSort<2>));
    t.push_back(Check(1209, fp, "0", S::Plain, nullptr, FillFolderDescending<0>));
    t.push_back(Check(1210, fp, "0", S::Plain, nullptr, FillFolderDescending<1>));
    t.push_back(Check(1211, fp, "0", S::Plain, nullptr, FillFolderDescending<2>));

    // Output type.
    const P op = P::OutputType;
    t.push_back(Radio(1411, op, 1411, 0, false, FillOutputType));
    t.push_back(Radio(1413, op, 1411, 1, true));
    t.push_back(Radio(1414, op, 1411, 2, false));
    t.push_back(Radio(1585, op, 1411, 3, false));
    t.push_back(Radio(1713, op, 1411, 4, false));
    t.push_back(List(1490, op, "1", 3, FillEncoding, EncodingEnabled));
    t.push_back(Check(1520, op, "0", S::Gated, AutoWidthsEnabled, FillAutoWidths));
    t.push_back(Check(1521, op, "0", S::Gated, WrapEnabled, FillWrapColumns));
    t.push_back(Edit(1424, op, ";", 1, CsvSeparatorEnabled, FillCsvSeparator));
    t.push_back(Check(1459, op, "0", S::Plain, CsvTabEnabled));
    t.push_back(Edit(1587, op, "", 0, DatabaseEnabled, FillConnectionString));
    t.push_back(Edit(1590, op, "amq%Y%m%d%H%M%S", 0, DatabaseEnabled, FillTableName));
    t.push_back(Check(1592, op, "0", S::Gated, DatabaseEnabled, FillDropTable));
    t.push_back(Check(1688, op, "0", S::Gated, DatabaseEnabled, FillDoNotCreateTable));
    t.push_back(Check(1715, op, "0", S::Gated, DatabaseEnabled, FillFolderInformation));

    // HTML.
    const P hp = P::Html;
    t.push_back(Check(1416, hp, "0", S::Gated, HtmlActive, FillLinksToFiles));
    t.push_back(Check(1417, hp, "0", S::Gated, HtmlActive, FillLinksToDirs));
    t.push_back(Check(1418, hp, "0", S::Gated, HtmlLinkOptions, FillFileUrlLinks));
    t.push_back(Check(1523, hp, "0", S::Gated, HtmlLinksInside, FillLinksInside));
    t.push_back(Edit(1583, hp, "<LINK>", 0, HtmlLinkOptions, FillLinkPattern));
    t.push_back(Check(1685, hp, "0", S::Gated, HtmlActive, FillExplorerMode));
    t.push_back(Check(1716, hp, "0", S::Gated, HtmlLockHeader, FillLockHeader));
    t.push_back(Check(1421, hp, "0", S::Gated, HtmlActive, FillExternalCss));
    t.push_back(Edit(1422, hp, "", 16384, HtmlCssPath, FillCssPath));
    t.push_back(List(1251, hp, "0", 7, nullptr, HtmlActive));
    t.push_back(Spin(1436, 1437, hp, nullptr, 1, 100, HtmlElementSize));
    t.push_back(Check(1579, hp, "1", S::Plain, HtmlBrowserPreview, FillBrowserPreview));
    t.push_back(Record(1204, FillHtmlBackground));
    t.push_back(Record(105, FillHtmlFrameColor));
    t.push_back(Record(1205, FillHtmlFrameWidth));
    t.push_back(Record(1200, FillHtmlElement<1200>));
    t.push_back(Record(1201, FillHtmlElement<1201>));
    t.push_back(Record(1202, FillHtmlElement<1202>));
    t.push_back(Record(1203, FillHtmlElement<1203>));
    t.push_back(Record(1686, FillHtmlElement<1686>));

    // File filters.
    const P ff = P::FileFilters;
    t.push_back(Combo(1410, ff, "*.*", FillFileInclude));
    t.push_back(Combo(1557, ff, "", FillFileExclude));
    t.push_back(Radio(1495, ff, 1495, 0, false, FillFileDateKind));
    t.push_back(Radio(1496, ff, 1495, 1, true));
    t.push_back(Radio(1497, ff, 1495, 2, false));
    t.push_back(Check(1512, ff, "0", S::Gated, nullptr, FillFileAfter));
    t.push_back(Date(1494, ff, WhileOn<IDC_FILE_AFTER>, FillFileAfterDate));
    t.push_back(Check(1513, ff, "0", S::Gated, nullptr, FillFileBefore));
    t.push_back(Date(1498, ff, WhileOn<IDC_FILE_BEFORE>, FillFileBeforeDate));
    t.push_back(Check(1554, ff, "0", S::Gated, nullptr, FillFileOlder));
    t.push_back(Spin(1558, 1559, ff, "0", 0, 999999, WhileOn<IDC_FILE_OLDER>, FillFileOlderAmount));
    t.push_back(Check(1555, ff, "0", S::Gated, nullptr, FillFileNewer));
    t.push_back(Spin(1560, 1561, ff, "0", 0, 999999, WhileOn<IDC_FILE_NEWER>, FillFileNewerAmount));
    t.push_back(List(1562, ff, "0", 8, FillFileAgeUnit, WhileEither<IDC_FILE_OLDER, IDC_FILE_NEWER>));
    t.push_back(Tri(1502, ff, FillFileAttribute<0>));
    t.push_back(Tri(1503, ff, FillFileAttribute<1>));
    t.push_back(Tri(1504, ff, FillFileAttribute<2>));
    t.push_back(Tri(1506, ff, FillFileAttribute<3>));
    t.push_back(Tri(1505, ff, FillFileAttribute<4>));
    t.push_back(Check(1499, ff, "0", S::Gated, nullptr, FillFileMoreThan));
    t.push_back(Spin(1316, 1367, ff, "0", 0, 999999, WhileOn<IDC_FILE_MORE_THAN>, FillFileMoreAmount));
    t.push_back(Check(1500, ff, "0", S::Gated, nullptr, FillFileLessThan));
    t.push_back(Spin(1507, 1508, ff, "1", 0, 999999, WhileOn<IDC_FILE_LESS_THAN>, FillFileLessAmount));
    t.push_back(
        List(1501, ff, "0", 4, FillFileSizeUnit, WhileEither<IDC_FILE_MORE_THAN, IDC_FILE_LESS_THAN>));

    // Directory filters.
    const P df = P::FolderFilters;
    t.push_back(Combo(1651, df, "*.*", FillDirInclude));
    t.push_back(Combo(1653, df, "", FillDirExclude));
    t.push_back(Radio(1655, df, 1655, 0, false, FillDirDateKind));
    t.push_back(Radio(1656, df, 1655, 1, true));
    t.push_back(Radio(1657, df, 1655, 2, false));
    t.push_back(Check(1658, df, "0", S::Gated, nullptr, FillDirAfter));
    t.push_back(Date(1659, df, WhileOn<IDC_DIR_AFTER>, FillDirAfterDate));
    t.push_back(Check(1660, df, "0", S::Gated, nullptr, FillDirBefore));
    t.push_back(Date(1661, df, WhileOn<IDC_DIR_BEFORE>, FillDirBeforeDate));
    t.push_back(Check(1662, df, "0", S::Gated, nullptr, FillDirOlder));
    t.push_back(Spin(1663, 1664, df, "0", 0, 999999, WhileOn<IDC_DIR_OLDER>, FillDirOlderAmount));
    t.push_back(Check(1665, df, "0", S::Gated, nullptr, FillDirNewer));
    t.push_back(Spin(1666, 1667, df, "0", 0, 999999, WhileOn<IDC_DIR_NEWER>, FillDirNewerAmount));
    t.push_back(List(1668, df, "0", 8, FillDirAgeUnit, WhileEither<IDC_DIR_OLDER, IDC_DIR_NEWER>));
    t.push_back(Tri(1670, df, FillDirAttribute<0>));
    t.push_back(Tri(1671, df, FillDirAttribute<1>));
    t.push_back(Tri(1672, df, FillDirAttribute<2>));
    t.push_back(Tri(1673, df, FillDirAttribute<3>));
    t.push_back(Tri(1674, df, FillDirAttribute<4>));
    t.push_back(Check(1676, df, "0", S::Gated, nullptr, FillDirMoreThan));
    t.push_back(Spin(1677, 1678, df, "0", 0, 999999, WhileOn<IDC_DIR_MORE_THAN>, FillDirMoreAmount));
    t.push_back(Check(1679, df, "0", S::Gated, nullptr, FillDirLessThan));
    t.push_back(Spin(1680, 1681, df, "1", 0, 999999, WhileOn<IDC_DIR_LESS_THAN>, FillDirLessAmount));
    t.push_back(List(1682, df, "0", 4, FillDirSizeUnit, WhileEither<IDC_DIR_MORE_THAN, IDC_DIR_LESS_THAN>));
    t.push_back(
        Check(1709, df, "1", S::Gated, WhileEither<IDC_DIR_MORE_THAN, IDC_DIR_LESS_THAN>, FillDirTotalSize));
    t.push_back(Check(1701, df, "0", S::Gated, nullptr, FillDirCountMore));
    t.push_back(Spin(1704, 1706, df, "0", 0, 999999, WhileOn<IDC_DIR_COUNT_MORE>, FillDirCountMoreAmount));
    t.push_back(Check(1702, df, "0", S::Gated, nullptr, FillDirCountLess));
    t.push_back(Spin(1705, 1707, df, "1", 0, 999999, WhileOn<IDC_DIR_COUNT_LESS>, FillDirCountLessAmount));
    t.push_back(Check(1708, df, "0", S::Gated, WhileEither<IDC_DIR_COUNT_MORE, IDC_DIR_COUNT_LESS>,
                      FillDirTotalCount));

    // Column order: the list itself, and the alignment radios of its selected item.
    OptionDef columns{IDC_COLUMN_LIST, OptionKind::ColumnList, P::ColumnOrder, nullptr, S::Plain,
                      nullptr,         FillColumnOrder};
    t.push_back(columns);
    t.push_back(Radio(1446, P::ColumnOrder, 1446, 0, true));
    t.push_back(Radio(1447, P::ColumnOrder, 1446, 1, false));
    t.push_back(Radio(1448, P::ColumnOrder, 1446, 2, false));

    // Program options.
    const P pp = P::Program;
    t.push_back(Check(1257, pp, "1", S::Plain, nullptr, FillRememberSelection));
    t.push_back(Check(1723, pp, "1", S::Plain, nullptr, FillSaveOnExit));
    t.push_back(Check(1258, pp, "0", S::Plain, ShellIntegrationEnabled));
    t.push_back(Check(1477, pp, "1", S::Plain, nullptr, FillAutoRefresh));
    t.push_back(Check(1530, pp, "1", S::Plain, nullptr, FillUpdateCheck));
    t.push_back(Check(1255, pp, "1", S::Plain, nullptr, FillToolTips));
    t.push_back(Check(1603, pp, "1", S::Plain, nullptr, FillLimitPreview));
    t.push_back(Check(1614, pp, "1", S::Plain, nullptr, FillCustomFolderIcons));
    t.push_back(Check(1714, pp, "0", S::Plain, nullptr, FillUseMediaInfo));

    // Folder pane.
    t.push_back(Check(1208, P::FolderPane, "1", S::Plain));
    return t;
}

} // namespace

const std::vector<OptionDef>& OptionTable() {
    static const std::vector<OptionDef> table = BuildTable();
    return table;
}

const OptionDef* FindOption(int id) {
    for (const OptionDef& def : OptionTable()) {
        if (def.id == id)
            return &def;
    }
    return nullptr;
}

std::vector<int> RadioGroupMembers(int groupFirst) {
    std::vector<int> members;
    for (const OptionDef& def : OptionTable()) {
        if (def.kind == OptionKind::Radio && def.groupFirst == groupFirst)
            members.push_back(def.id);
    }
    return members;
}

namespace {

// Format defaults from the user's locale; the C locale keeps the fixed defaults.
int LocaleThousandSeparatorIndex() {
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        return 1;
    const QString sep = locale.groupSeparator();
    if (sep.isEmpty())
        return 0;
    if (sep == QStringLiteral(" ") || sep == QString(QChar(0x00A0)) || sep == QString(QChar(0x202F)))
        return 1;
    if (sep == QStringLiteral(","))
        return 2;
    if (sep == QStringLiteral("."))
        return 3;
    if (sep == QStringLiteral("'") || sep == QString(QChar(0x2019)))
        return 4;
    return 1;
}

int LocaleDecimalSeparatorIndex() {
    const QLocale locale = QLocale::system();
    return locale.language() != QLocale::C && locale.decimalPoint() == QStringLiteral(",") ? 1 : 0;
}

int LocaleDateFormatIndex() {
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        return 0;
    const QString format = locale.dateFormat(QLocale::LongFormat);
    const qsizetype y = format.indexOf(u'y');
    const qsizetype m = format.indexOf(u'M');
    const qsizetype d = format.indexOf(u'd');
    if (y < 0 || m < 0 || d < 0)
        return 0;
    if (m < d && d < y)
        return 3; // month, day, year
    if (d < m && m < y)
        return 2; // day, month, year
    return 0;
}

QString ElementDefault(int id, int dpi) {
    CAmElementRecord r;
    r.m_strFaceName = QStringLiteral("Tahoma");
    r.m_nWeight = 400;
    r.m_clrBackground = 0x000000;
    r.m_clrText = 0x808080;
    r.m_nHeight = CAmElementRecord::HeightForPoints(8, dpi);
    switch (id) {
    case IDC_HTML_HEADER:
        r.m_clrBackground = 0xBA7E0A;
        r.m_clrText = 0xFFFFFF;
        r.m_nHeight = CAmElementRecord::HeightForPoints(10, dpi);
        r.m_nWeight = 700;
        break;
    case IDC_HTML_DIRECTORY:
        r.m_clrBackground = 0x03C47F;
        r.m_clrText = 0xFFFFFF;
        break;
    case IDC_HTML_EVEN_ROW:
        r.m_clrBackground = 0xFFFFFF;
        r.m_clrText = 0x02A87E;
        break;
    case IDC_HTML_ODD_ROW:
        r.m_clrBackground = 0xFFFFFF;
        r.m_clrText = 0xA47806;
        break;
    case IDC_HTML_COLUMN_NAMES:
        r.m_clrBackground = 0xFFFFFF;
        r.m_clrText = 0x7A604C;
        r.m_nWeight = 700;
        break;
    default:
        break;
    }
    return r.Format();
}

} // namespace

QString DefaultOptionValue(const OptionDef& def) {
    if (def.defaultValue)
        return QString::fromLatin1(def.defaultValue);
    const int dpi = Globals().m_nScreenDpi;
    switch (def.id) {
    case IDC_DATE_FORMAT:
        return QString::number(LocaleDateFormatIndex());
    case IDC_THOUSAND_SEPARATOR:
        return QString::number(LocaleThousandSeparatorIndex());
    case IDC_DECIMAL_SEPARATOR:
        return QString::number(LocaleDecimalSeparatorIndex());
    case IDC_COLUMN_LIST:
        return ColumnList::Format(ColumnList::DefaultItems());
    case IDC_ELEMENT_SIZE:
        return QStringLiteral("8");
    case IDC_HTML_BACKGROUND:
        return QString::number(0xFFFFFFu);
    case IDC_HTML_FRAME_COLOR:
        return QStringLiteral("0");
    case IDC_HTML_FRAME_WIDTH:
        return QStringLiteral("1");
    case IDC_HTML_HEADER:
    case IDC_HTML_DIRECTORY:
    case IDC_HTML_ODD_ROW:
    case IDC_HTML_EVEN_ROW:
    case IDC_HTML_COLUMN_NAMES:
        return ElementDefault(def.id, dpi);
    default:
        break;
    }
    if (def.kind == OptionKind::DatePicker)
        return QString::number(QDateTime::currentSecsSinceEpoch());
    return QString();
}
