// The bounds on reading a partner's connection, shared by the link's own source files.
#pragma once

#include <QtGlobal>

namespace tabla::linkbounds {

// The socket layer keeps at most this much unread text per connection from a partner, and
// one read notification decodes at most this much, so a peer that floods the connection cannot
// hold up the event loop or make the buffer grow: TCP flow control holds the rest back.
inline constexpr qint64 ReadChunk = 16 * 1024;

// Records from a partner are decoded a few at a time (ReadSlice bytes hold at most eight),
// and one turn of the event loop stops decoding once it has spent DispatchBudgetMs: some
// records cost the game real work (a handshake starts a new session over the running one),
// and a flood of them must not hold up the windows, the tick and the other sockets.
inline constexpr qint64 ReadSlice = 64;
inline constexpr qint64 DispatchBudgetMs = 5;

} // namespace tabla::linkbounds
