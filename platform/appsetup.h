#pragma once

class QApplication;

// What both programs set before their first window, and the window tests with them: the
// design's fonts resolved to metric-compatible ones, the password character, and no quit when
// the last window closes (each main window ends its program after its own close handler).
void setUpApplication(QApplication &app);
