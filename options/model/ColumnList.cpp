/*
 * Handles the column-order list of a configuration. Each item packs a column id in its low 16 bits
 * and the alignment above them, seeded from the column catalog that is built once. Parse and
 * Format convert between the stored text and the packed items, and Apply lays a stored list over
 * the catalog order. Migrate and RemoveColumn rewrite the text of older configurations so that
 * their ids match the present catalog.
 */
#include "options/model/ColumnList.h"

#include "model/ColumnCatalog.h"
#include "options/model/OptionState.h"

#include <QStringList>

#include <algorithm>

namespace {

const std::vector<CColumnInfo>& Catalog() {
    // Built on first use and kept for the life of the program; every function here indexes this
    // one vector by column id.
    static const std::vector<CColumnInfo> columns = [] {
        std::vector<CColumnInfo> c;
        FillColumnCatalog(c);
        return c;
    }();
    return columns;
}

// Gives "0" for an id outside the catalog, so migration never indexes past its end.
QString CatalogAlign(int column) {
    const auto& c = Catalog();
    return column >= 0 && static_cast<size_t>(column) < c.size() ? QString::number(c[column].m_nAlign)
                                                                 : QStringLiteral("0");
}

} // namespace

namespace ColumnList {

std::vector<int> DefaultItems() {
    std::vector<int> items;
    for (size_t id = 0; id < Catalog().size(); ++id)
        items.push_back((Catalog()[id].m_nAlign << 16) | static_cast<int>(id));
    return items;
}

std::vector<int> ParseItems(const QString& text) {
    std::vector<int> items;
    // Splitting an empty string would give one empty entry, which would parse as column 0, so
    // empty text yields no items.
    if (text.isEmpty())
        return items;
    for (const QString& entry : text.split(u'|')) {
        const qsizetype comma = entry.indexOf(u',');
        const int id =
            static_cast<int>(CAmOptionState::ParseInteger(entry.left(comma < 0 ? entry.size() : comma)));
        const int align =
            comma < 0 ? 0 : static_cast<int>(CAmOptionState::ParseInteger(entry.mid(comma + 1)));
        // For example, "7,2" gives (2 << 16) | 7. An entry without a comma gets alignment 0.
        items.push_back((align << 16) | (id & 0xFFFF));
    }
    return items;
}

QString Format(const std::vector<int>& items) {
    QStringList entries;
    for (int item : items)
        entries << QStringLiteral("%1,%2")
                       .arg(static_cast<unsigned>(item & 0xFFFF))
                       .arg(static_cast<unsigned>(item) >> 16);
    return entries.join(u'|');
}

// Worked case: with defaults 0,1,2,3,… the text "2,1|0,0" first moves id 2 to position 0 with
// alignment 1, giving 2,0,1,3,…. It then finds id 0 at position 1 and rewrites it there with
// alignment 0. The text is consumed field by field: the id up to a comma, then the alignment up to
// a bar.
std::vector<int> Apply(const QString& text) {
    std::vector<int> items = DefaultItems();
    QString rest = text;
    for (size_t i = 0; !rest.isEmpty() && i < items.size(); ++i) {
        const qsizetype comma = rest.indexOf(u',');
        const int id = static_cast<int>(CAmOptionState::ParseInteger(comma < 0 ? rest : rest.left(comma)));
        rest = comma < 0 ? QString() : rest.mid(comma + 1);
        const qsizetype bar = rest.indexOf(u'|');
        const int align = static_cast<int>(CAmOptionState::ParseInteger(bar < 0 ? rest : rest.left(bar)));
        rest = bar < 0 ? QString() : rest.mid(bar + 1);
        // The search starts at the current position, so an id already placed earlier, or one the
        // catalog lacks, is not found.
        auto found = std::find_if(items.begin() + static_cast<std::ptrdiff_t>(i), items.end(),
                                  [id](int item) { return (item & 0xFFFF) == id; });
        if (found == items.end()) {
            // Undoes the loop's increment, so the next entry fills the same position.
            --i; // this entry takes no position
            continue;
        }
        const int item = (align << 16) | (id & 0xFFFF);
        items.erase(found);
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(i), item);
    }
    return items;
}

QString RemoveColumn(const QString& text, int column) {
    QString list = text;
    // The first "<column>," found is removed together with the five characters from its start.
    const qsizetype at = list.indexOf(QString::number(column) + u',');
    if (at >= 0)
        list.remove(at, 5);
    while (list.endsWith(u'|'))
        list.chop(1);
    // Renumbering runs upwards: "53," becomes "52," before "54," becomes "53,", so no id is moved
    // down twice.
    for (int i = column; i <= 84; ++i)
        list.replace(QString::number(i + 1) + u',', QString::number(i) + u',');
    return list;
}

QString Migrate(const QString& text, bool hasVersion) {
    QString list = text;
    // A list that holds no column 0 entry is taken as one from before the leading columns existed.
    if (!(list.startsWith(QStringLiteral("0,")) || list.contains(QStringLiteral("|0,")))) {
        QStringList rebuilt;
        for (const QString& entry : list.split(u'|')) {
            const QString id = entry.section(u',', 0, 0);
            if (id == QStringLiteral("2")) {
                // The old entry for id 2 becomes ids 0, 1, 2, 3, 4 and 58, with the new ids taking
                // catalog alignments.
                rebuilt << QStringLiteral("0,") + CatalogAlign(0) << QStringLiteral("1,") + CatalogAlign(1)
                        << entry << QStringLiteral("3,") + CatalogAlign(3)
                        << QStringLiteral("4,") + CatalogAlign(4) << QStringLiteral("58,") + CatalogAlign(56);
            } else if (id == QStringLiteral("65")) {
                rebuilt << entry << QStringLiteral("79,") + CatalogAlign(76);
            } else {
                rebuilt << entry;
            }
        }
        list = rebuilt.join(u'|');
    }
    if (!hasVersion) {
        // Removing the highest id first keeps the lower ids still to be removed at their old
        // numbers.
        for (int column : {68, 57, 52})
            list = RemoveColumn(list, column);
    }
    return list;
}

// The catalog's file flag or folder flag picks the columns for file sorting or for folder sorting.
std::vector<int> SortColumns(bool files) {
    std::vector<int> ids;
    for (size_t id = 0; id < Catalog().size(); ++id) {
        if (files ? Catalog()[id].m_bFile : Catalog()[id].m_bFolder)
            ids.push_back(static_cast<int>(id));
    }
    return ids;
}

} // namespace ColumnList
