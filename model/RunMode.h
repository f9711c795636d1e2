#pragma once

// What a listing run is for; the document stores it in the engine before each run.
enum ListingRunMode : int {
    RUN_SAVE = 100,
    RUN_PREVIEW = 101,
    RUN_MAIL = 102,
    RUN_PRINT = 103,
    RUN_PRINT_PREVIEW = 104,
};
