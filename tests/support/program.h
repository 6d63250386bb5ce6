// The built program, for tests that start it as a process.
#pragma once

#include <QString>

namespace tabla::testsupport {

// The program to start: $TABLA_PROGRAM when set, else the one built next to the tests.
QString programPath();

} // namespace tabla::testsupport
