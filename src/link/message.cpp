/*
 * Converts text between QString and windows-1251 bytes; both directions must name the same code
 * page, or Cyrillic text comes back garbled.
 */
#include "message.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace tabla {

void ClearMessage(TGameMessage &record) { record = TGameMessage {}; }
QByteArray EncodeMessage(const TGameMessage &) { return {}; }
QByteArray ReadField(QByteArray &) { return {}; }
bool DecodeMessage(QByteArray &text, TGameMessage &) { text.clear(); return false; }
void ReceiveText(QByteArray, const std::function<void(const TGameMessage &)> &) { }

// Each character the code page holds becomes one byte, so a six-letter Cyrillic word gives six;
// characters outside it do not survive.
QByteArray ToWire(const QString &text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

QString FromWire(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

void RecordReader::feed(const QByteArray &, const std::function<void(const TGameMessage &)> &) { }

} // namespace tabla
