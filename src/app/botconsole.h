// The windowless computer partner's console, which differs per system (botconsole_posix.cpp,
// botconsole_windows.cpp): where its lines go, and its stop, the system's request to end a
// console program (SIGINT or SIGTERM on Linux; Ctrl+C, Ctrl+Break, the console window closed,
// the user logging off or the system shutting down on Windows), which quits the application's
// event loop, so that the program ends as after its last game.
#pragma once

class QCoreApplication;

namespace tabla {

// Called first, before anything is printed. On Windows the program is a windowed one, which
// has no console of its own: started from a console, its lines go to that one (unless they
// are redirected, to a pipe or a file, which they then keep). Nothing on Linux.
void attachBotConsole();

// Called once, before app.exec().
void quitOnStopRequest(QCoreApplication &app);

} // namespace tabla
