#pragma once

#include "model/ColumnCatalog.h"
#include "model/ListingOptions.h"
#include "model/writer/ListingColumn.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// The style sheet of an HTML listing, generated from the HTML options.

using ColumnCells = std::span<const CAmListingColumn, COLUMN_COUNT>;

// A colour as six lower-case hexadecimal digits (red, green, blue), without "#".
QString HtmlColorText(ColorRef color);

// Font declarations: size, family, style, weight and decoration.
QString FormatFontStyle(const FontSpec& font, uint32_t size);

// Background and text colour followed by the font declarations.
QString FormatElementStyle(ColorRef background, ColorRef text, const FontSpec& font, uint32_t size);

// The body rule: the "Background" colour.
QString GetBodyStyle(const ListingOptions& options);

// One rule per shown column (enabled and not merged into another cell), in the display order and with
// the alignments of the options, styling each column by its position through adjacent-sibling
// selectors; the Path column takes pathParts positions. With a colour, the Name column gets it and the
// other columns a lighter one.
QString GetColumnStyles(ColumnCells cells, const ListingOptions& layout, int pathParts, const QString& prefix,
                        std::optional<ColorRef> color, bool headerCells);

// The rules of the page's own style element: body, table and frame, the five element styles, the
// column rules, the print rule and, with the directory tree, the indentation of levels 0 to
// displayedLevels.
QString BuildListingStyleRules(const ListingOptions& options, ColumnCells cells, int pathParts,
                               uint32_t displayedLevels);

// The style element with the user's style sheet ("Include external CSS:"), or empty. The option text
// names a file, read as UTF-8 or UTF-16LE by its byte-order mark (UTF-8 without one unless the bytes
// plainly are UTF-16LE); a text that names no existing file is itself the style rules.
QString GetUserStyleSheet(const ListingOptions& options);
