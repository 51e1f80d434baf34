#pragma once
// A window shown in place of the main window, as the print preview is. The
// main window is out of sight while the stand-in is up, and shown and raised
// again as soon as the stand-in is closed, hidden or destroyed, whichever way
// that happens: the program is never left without a window to close.

class QWidget;

// Takes `standIn` over: it is deleted once closed.
void ShowInPlaceOfMainWindow(QWidget& mainWindow, QWidget* standIn);
