#pragma once

// Lets the application's pending events run (painting, timers, socket notifications) from
// inside a long operation on the user-interface thread. Does nothing without an application.
void processMessages();
