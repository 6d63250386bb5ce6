// `tabla --bot LEVEL [port]`: the computer partner as a copy on the network, without windows.
#pragma once

namespace tabla {

// When the command line asks for the computer partner on the network, runs it until SIGINT
// or SIGTERM and returns true with the exit code in *exitCode; false for any other command
// line (the program then starts its windows). Must be called before any application object
// exists: it makes its own QCoreApplication.
bool runBotIfAsked(int argc, char *argv[], int *exitCode);

} // namespace tabla
