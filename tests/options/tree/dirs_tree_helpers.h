#pragma once

class QApplication;

// The one application object of the widget tests (offscreen platform).
QApplication& TestApp();
