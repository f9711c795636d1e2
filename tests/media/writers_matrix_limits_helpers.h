#pragma once

#include "tests/media/writers_matrix_cells_helpers.h"

#include <QString>

// The README's limits that leave a matrix cell empty where mediainfo has a value. Each limit quotes the
// README, and holds only while the README says so (its lines joined).

// The README's words that leave the cell empty, or an empty text where no limit does.
QString MatrixLimitOf(const MatrixFileFacts& facts, MatrixColumn column);
