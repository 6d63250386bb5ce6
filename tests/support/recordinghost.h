// The one host the engine tests give an engine: it records everything the engine asks of the
// outside world (the records it sends, beeps, the timer switched on and off, session ends,
// help, focus, chat, the partner remembered) for the test to look at.
#pragma once

#include "engine/engine.h"
#include "protocol/record.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tabla::testsupport {

class RecordingHost : public EngineHost
{
public:
    explicit RecordingHost(QString name = QStringLiteral("Иван"));

    QList<Record> sent; // every record sent, in order
    QList<Record> outbox; // sent and not yet delivered to the partner
    bool timer = false;
    int timerSwitches = 0; // calls of setTimerActive, on or off
    int beeps = 0;
    int helpShown = 0;
    int closedIncoming = 0;
    int sessionEnds = 0;
    int focusMoves = 0;
    bool chatEnabled = false;
    QStringList remembered;
    QStringList partnerLines;
    QList<QList<protocol::Replacement>> replacedLetters; // every notice of replaced letters
    QString name;

    void setTimerActive(bool on) override
    {
        timer = on;
        ++timerSwitches;
    }
    void beep() override { ++beeps; }
    void sendRecord(const Record &record) override
    {
        sent << record;
        outbox << record;
    }
    void showHelp() override { ++helpShown; }
    void closeNewestIncoming() override { ++closedIncoming; }
    void endSession() override { ++sessionEnds; }
    void rememberPartner(const QString &partner) override { remembered << partner; }
    QString myName() override { return name; }
    void showPartnerLine(const QString &line) override { partnerLines << line; }
    void showReplacedLetters(const QList<protocol::Replacement> &replaced) override
    {
        replacedLetters << replaced;
    }
    void focusAutoAttach() override { ++focusMoves; }
    void setChatEnabled(bool on) override { chatEnabled = on; }

    // The Command fields of the records sent so far.
    QStringList commands() const;
    // The latest record sent; an empty record before the first.
    Record lastSent() const { return sent.isEmpty() ? Record {} : sent.last(); }
};

} // namespace tabla::testsupport
