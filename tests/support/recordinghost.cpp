/*
 * Lists the commands of the recorded sends in sending order, decoding each as Latin-1 so tests can
 * compare strings.
 */
#include "recordinghost.h"

#include <utility>

namespace tabla::testsupport {

RecordingHost::RecordingHost(QString name)
    : name(std::move(name))
{ }

QStringList RecordingHost::commands() const
{
    QStringList out;
    for (const Record &record : sent)
        out << QString::fromLatin1(record.command);
    return out;
}

} // namespace tabla::testsupport
