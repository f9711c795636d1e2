#pragma once

// Lets the program's messages show as message boxes of the widget application.
void InstallWindowMessageBoxes();
