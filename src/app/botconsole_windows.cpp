#include "botconsole.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace tabla {

namespace {

QCoreApplication *stoppedApp = nullptr;
// Set once the event loop has returned, so that a close of the console waits for the end
// the program makes itself (Windows ends the process when the handler returns from one).
HANDLE loopEnded = nullptr;

// Runs on a thread the system starts for it: the quit is queued to the event loop's thread.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        QMetaObject::invokeMethod(stoppedApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        QMetaObject::invokeMethod(stoppedApp, &QCoreApplication::quit, Qt::QueuedConnection);
        // The system gives a closed console's program 5 seconds.
        ::WaitForSingleObject(loopEnded, 4000);
        return TRUE;
    default:
        return FALSE;
    }
}

// A standard handle that goes nowhere: none was given, or it is not a file, pipe or console.
bool isUnset(DWORD which)
{
    const HANDLE handle = ::GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE
        || ::GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

} // namespace

void attachBotConsole()
{
    const bool outUnset = isUnset(STD_OUTPUT_HANDLE);
    const bool errUnset = isUnset(STD_ERROR_HANDLE);
    // Attached also when both are redirected, so that Ctrl+C in that console reaches it.
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (outUnset)
            std::freopen("CONOUT$", "w", stdout);
        if (errUnset)
            std::freopen("CONOUT$", "w", stderr);
    }
    // Its lines end in a line feed alone, as on Linux: a program that reads them (a script,
    // a test) sees the same bytes from both.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void quitOnStopRequest(QCoreApplication &app)
{
    stoppedApp = &app;
    loopEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        if (loopEnded)
            ::SetEvent(loopEnded);
    });
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

} // namespace tabla
