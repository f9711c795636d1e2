/*
 * Builds one QApplication on the first call and returns that same object on every later call.
 */
#include "tests/options/tree/dirs_tree_helpers.h"

#include <QApplication>

QApplication& TestApp() {
    // Static, because QApplication keeps the argc reference and the argv pointers for as long as
    // it lives.
    static int argc = 1;
    static char name[] = "test_options";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
